#!/usr/bin/python3
"""Tests what tessera-preview prints about real runs: the checkers accept the files of every example, each checker finds an
error at the right place, no secret is printed, and the JSON holds everything.

    printed.py BIN_DIRECTORY SOURCE_DIRECTORY
"""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile

BIN, SOURCE = (os.path.abspath(argument) for argument in sys.argv[1:])
EVERYWHERE = {"dnsmasq", "IPsec starter", "UCI reader"}
EXAMPLES = {  # and the checkers of their files
    "branch-office": EVERYWHERE | {"OpenVPN", "openssl"},
    "cellular-gateway": EVERYWHERE,
    "ipsec-hub": EVERYWHERE | {"openssl"},
    "openvpn-concentrator": EVERYWHERE | {"OpenVPN", "openssl"},
}


def expect(condition, *what):
    if not condition:
        sys.exit(" ".join(map(str, what)))


def preview(*arguments, config=None, facts=None, within=()):
    """Runs the preview in the current directory and returns its status, standard output and standard error."""
    for name, option, content in (("config.json", "-c", config), ("facts.json", "-r", facts)):
        if content is not None:
            with open(name, "w", encoding="utf-8") as file:
                json.dump(content, file)
            arguments = (option, name, *arguments)
    done = subprocess.run([*within, f"{BIN}/tessera-preview", *arguments], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def in_json(*arguments, **inputs):
    status, output, messages = preview("--json", *arguments, **inputs)
    subprocess.run(["jq", "-e", "."], input=output, text=True, stdout=subprocess.DEVNULL, check=True)
    report = json.loads(output)
    expect(report["exit_status"] == status and not messages, arguments, status, messages)
    return report


def check_examples():
    expect(set(os.listdir(f"{SOURCE}/examples")) == set(EXAMPLES), "the table of examples is not complete")
    for name, checkers in EXAMPLES.items():
        example = f"{SOURCE}/examples/{name}"
        checked = subprocess.run([f"{BIN}/tessera-config", "check", f"{example}/config.json"], capture_output=True,
                                 text=True, check=False)
        expect((checked.returncode, checked.stderr) == (0, ""), name, checked)
        files = ["-f", f"{example}/rootfs"] if os.path.isdir(f"{example}/rootfs") else []
        report = in_json("--verify", "-c", f"{example}/config.json", "-r", f"{example}/runtime.json", *files, "all")
        refused = [verdict for verdict in report["verification"] if verdict["result"] != "accepted"]
        expect(report["exit_status"] == 0 and not refused, name, refused)
        expect(not any(run["messages"] for run in report["services"]), name, report["services"])
        expect({verdict["checker"] for verdict in report["verification"]} == checkers, name, report["verification"])


# ---- One error for each checker, and the place where it has to be found.

FACTS = {f"network.interface.wan.ipv4.{key}": value for key, value in (
    ("up", "1"), ("ready", "1"), ("address", "192.0.2.1"), ("netmask", "255.255.255.0"))}


def tunnel(**settings):
    return {"enable": True, "type": "esp", "mode": "tunnel", "local": {"type": "interface", "interface": "wan"},
            "remote": {"ip_version": "ipv4", "peers": [{"hostname": "192.0.2.2"}]},
            "ike": {"version": "ikev2", "phase1_lifetime": "3h", "phase2_lifetime": "1h", "lifetime_margin": "9m"},
            **settings}


def with_tunnel(**settings):
    return {"vpn": {"ipsec": {"tunnel": {"t": tunnel(**settings)}}}}


def client(**settings):
    return {"vpn": {"openvpn": {"client": {"c": {"enable": True, "use_file": True, **settings}}}}}


def server(extra):
    return {"vpn": {"openvpn": {"server": {"s": {
        "enable": True, "advanced_options": {"enable": True, "override": True, "extra": extra}}}}}}


X509 = {"type": "x509", "private_key": "nonsense", "cert": "nonsense", "peer_verify": "ca", "peer_ca_dn": "\"CN=a\""}
FINDINGS = [
    ("dnsmasq", {"service": {"dns": {"server": [{"address": "192.0.2.9#no"}]}}},
     r"/var/run/dnsmasq\.conf:\d+: dnsmasq: bad port"),
    ("ipsec", with_tunnel(auth={**X509, "peer_ca_dn": "O=a, CN=b"}),
     r"/var/run/ipsec\.d/conf/t\.conf:1\d: IPsec starter: syntax error, unexpected EQ"),
    ("ipsec", with_tunnel(auth={"type": "secret", "secret": "x"}, mode="tunnels"),
     r"/var/run/ipsec\.d/conf/t\.conf:2: IPsec starter: bad policy value: type=tunnels"),
    ("ipsec", with_tunnel(auth=X509), r"/var/run/ipsec\.d/private/t\.rsa: openssl: this is not a private key in PEM"),
    ("ipsec", with_tunnel(auth=X509), r"/var/run/ipsec\.d/certs/t\.cert: openssl: this is not a certificate in PEM"),
    ("network", server("--script-security 2 --client-connect /bin/client_updown --nosuchoption 1"),
     r"/var/run/config_file_server_s:4: OpenVPN: Unrecognized option .*: nosuchoption"),
    ("network", client(config_file="client\ndev tun\nremote a.example\nproto bogus\n"),  # dev adds up
     r"/var/run/config_file_c: OpenVPN: Bad protocol: 'bogus'"),
    ("network", server("--verb 4 --verbose much"),
     r"/var/run/config_file_server_s:3: OpenVPN: Unrecognized option .*: verbose"),
    ("network", {"vpn": {"openvpn": {"client": {"c": {"enable": True, "server": "a.example", "port": 1, "device_type":
                                                      "tun", "cacert": "nonsense"}}}}},
     r"/var/run/config_file_c:9: openssl: this is not a certificate in PEM"),
]
# What no configuration brings about, written by a stand-in for tessera.
WRITTEN = [
    ("uci/network", "config interface a\n\toption x \"1\n", r"2: UCI reader: a quote is not closed"),
    ("uci/network", "\toption x 1\n", r"1: UCI reader: an option outside of a section"),
    ("uci/network", "config a b-c\n", r"1: UCI reader: a section name may hold letters"),
    ("uci/network", "config a b\n\nconfig c b\n", r"3: UCI reader: another section of this name has another type"),
    ("uci/network", "config a b\n\toption x 1 2\n", r"2: UCI reader: expected \"option\", a name and a value"),
    ("uci/network", "config a b\nanything\n", r"2: UCI reader: expected config, option or list"),
    ("uci/network", "config '' b\n", r"1: UCI reader: a section type may hold letters"),
    ("uci/network", "config a b\n\toption x 1;2\n", r"2: UCI reader: a ';' or '#' outside of quotes"),
    ("uci/network", "config a b\n\toption x \"1\0\"\n", r"2: UCI reader: a NUL byte ends the line"),
]


def check_findings():
    for service, config, pattern in FINDINGS:
        status, output, _ = preview("--verify", "--summary", service, config=config, facts=FACTS)
        expect(status == 5 and re.search(f"^{pattern}", output, re.M), pattern, status, output)
    for name, content, pattern in WRITTEN:
        write_stand_in(f"/var/run/{name}", content.encode())
        status, output, _ = preview("-c", "", "--tessera", "stand_in", "--verify", "--summary", "pam")
        expect(status == 5 and re.search(f"^/var/run/{name}:{pattern}", output, re.M), pattern, status, output)
    # A value that a daemon reads differently gives no error, and neither does a checker that is not installed.
    write_stand_in("/var/run/uci/network", b"config a b\n\toption x 1\n\toption x 2\n")
    status, output, _ = preview("-c", "", "--tessera", "stand_in", "--verify", "--summary", "pam")
    expect(status == 0 and "network:3: UCI reader: warning: the option \"x\" is repeated" in output, status, output)
    hidden = ("unshare", "-rm", "sh", "-c", "mount -t tmpfs t /usr/sbin && exec \"$@\"", "sh")
    status, output, _ = preview("--verify", "--summary", "dnsmasq", config={}, within=hidden)
    expect(status == 0 and "not verified, dnsmasq is not installed: /var/run/dnsmasq.conf" in output, status, output)


def write_stand_in(path, content):
    with open("stand_in", "w", encoding="utf-8") as file:
        file.write(f"#!/bin/sh\nprintf '{''.join(f'%c{byte:03o}' % 92 for byte in content)}' >{path}\n")
    os.chmod("stand_in", 0o755)


# ---- Secrets

UPLOADED = ("client\n<ca>\na certificate\n</ca>\n<tls-crypt-v2>\n-----BEGIN OpenVPN tls-crypt-v2 client key-----\n",
            "\n-----END OpenVPN tls-crypt-v2 client key-----\n</tls-crypt-v2>\n  <auth-user-pass> \nme\n",
            "\n</auth-user-pass>\n<connection>\nremote a\n\t<http-proxy-user-pass>\nme\n",
            "\n\t</http-proxy-user-pass>\n</connection>\n<pkcs12>\n", "\n</pkcs12>\n<other>\n", "\n</other>\nverb 3\n")


SECRET = re.compile(r"pass(word|phrase)|secret|key|psk|pin$|cak|cookie|token")
PUBLIC = {"public_key", "peer_public_key", "keyid_id"}
CASES = ("ipsec-every-option", "pam-every-method", "network-openvpn", "network-cellular", "network-tunnels",
         "network-interfaces")


class Sentinels:
    """Secrets with characters that every writer has to escape. Each is recognized by its first nine letters."""

    def __init__(self, word):
        self.word = word
        self.names = {}

    def text(self, name):
        mark = f"{self.word}{len(self.names):03}"
        self.names[mark] = name
        return f"{mark} it's \"a\" \\ ] {mark}"

    def within(self, name, *pieces):
        """A string with a secret between each two of `pieces`."""
        secrets = [self.text(name).split()[0] for _ in pieces[1:]]
        return "".join(piece + secret for piece, secret in zip(pieces, [*secrets, ""]))

    def put(self, value, name=""):
        """The value with a secret in every member whose name means a secret."""
        if isinstance(value, dict):
            return {key: self.put(inside, key) for key, inside in value.items()}
        if isinstance(value, list):
            return [self.put(inside, name) for inside in value]
        if not isinstance(value, str) or name in PUBLIC or not SECRET.search(name):
            return value
        text = self.text(name)
        pem = f"-----BEGIN PRIVATE KEY-----\n{text[:9]}{'A' * 55}\n{text[:9]}\n-----END PRIVATE KEY-----"
        return pem if name.endswith("_key") else text

    def found_in(self, output):
        """The marks that are in the output, unchanged or in base64."""
        return {mark for mark in self.names
                if mark in output or base64.b64encode(mark.encode()).decode() in output}


def merged(base, changes):
    """The settings of `base` with those of `changes` on top, objects member by member."""
    if not isinstance(base, dict) or not isinstance(changes, dict):
        return changes
    return {**base, **{key: merged(base.get(key), value) for key, value in changes.items()}}


def secret_router(sentinels):
    """A configuration with secrets, made from those of the whole runs, and its runtime facts."""
    config, facts = {}, {}
    for case in CASES:
        with open(f"{SOURCE}/tests/golden/{case}/config.json", encoding="utf-8") as file:
            config = merged(config, json.load(file))
        if os.path.exists(f"{SOURCE}/tests/golden/{case}/runtime.json"):
            with open(f"{SOURCE}/tests/golden/{case}/runtime.json", encoding="utf-8") as file:
                facts |= json.load(file)
    config["vpn"]["ipsec"]["tunnel"]["pinned"]["auth"]["private_key_passphrase"] = ""
    config = sentinels.put(config)
    within = sentinels.within
    config["network"]["interface"]["dsl"]["pppoe"]["custom"]["config_file"] = within(
        "config_file", "hide-password\nuser foo password \"", "\"\npassword\n", "\nnoauth\n")
    config["vpn"]["openvpn"]["client"]["uploaded"]["config_file"] = within("config_file", *UPLOADED)
    config["serial"]["port1"]["ppp_dialin"]["connect"]["script"] = within("script", "ogin: u ssword: ", "")
    return config, {**facts, "wifi.password": sentinels.text("wifi.password")}


def check_secrets():
    old, new = Sentinels("Secret"), Sentinels("Rotate")
    (old_config, old_facts), (new_config, facts) = (secret_router(sentinels) for sentinels in (old, new))
    expect(preview("-o", "old", "all", config=old_config, facts=old_facts)[0] == 0, "no tree is stored")
    os.makedirs("empty")
    for form in ((), ("-d", "empty"), ("-d", "old"), ("--summary", "-d", "old"), ("--json",), ("--json", "-d", "old")):
        _, output, messages = preview(*form, "--verify", "all", config=new_config, facts=facts)
        leaked = old.found_in(output + messages) | new.found_in(output + messages)
        expect(len(output) > 200 and not leaked, form, "prints", leaked)
        _, output, _ = preview(*form, "--show-secrets", "all", config=new_config, facts=facts)
        shown = new.found_in(output)
        hidden = set(new.names.values()) - {new.names[mark] for mark in shown}
        hidden -= set() if "-d" in form else {"wifi.password"}  # no service changes it
        expect("--summary" in form or not hidden, form, "does not show", hidden)
    # The output does not mention files of other services.
    _, output, _ = preview("-d", "old", "ipsec", config=new_config, facts=facts)
    for line in (r'-me "x" : XAUTH <old secret>', r"-keyid:k  keyid:@\[00\] : PSK <old secret>",
                 r'\+me "x" : XAUTH <new secret>'):
        expect(re.search(f"^{line}$", output, re.M), line, output)
    expect(not re.search(r"pam|uci|config_file|dnsmasq|device_map|removed", output), output)
    _, output, _ = preview("-d", "old", "network", config=new_config, facts=facts)
    for line in (r" verb 3", r" a certificate", r"[-+ ]\toption custom_config_file (.*<new secret>){2}.*noauth.*",
                 r"[-+]  \"wifi.password\": \"<new secret>\",?"):
        expect(re.search(f"^{line}$", output, re.M), line, output)


def check_json():
    write_stand_in("/var/run/bytes", b"\377\n")
    expect(preview("-c", "", "--tessera", "stand_in", "-o", "bytes", "pam")[0] == 0, "no tree is stored")
    report = in_json("-c", "", "--tessera", "stand_in", "pam")
    expect(report["files"] == [{"path": "/var/run/bytes", "type": "file", "status": "written", "mode": "0644",
                                "content": "?\n", "is_exact": False}], report["files"])
    write_stand_in("/var/run/bytes", b"changed\n")
    report = in_json("-c", "", "--tessera", "stand_in", "--exit-code", "-d", "bytes", "pam")
    (file,) = report["files"]
    expect(report["exit_status"] == 4 and report["summary"]["changed"] == 1 and file["status"] == "changed", report)
    expect(file["diff"].endswith("@@ -1 +1 @@\n-?\n+changed\n") and not file["is_exact"], file)
    report = in_json("network", config={"network": {"device": {"eth0": {"type": "no such thing", "name": "eth0"}}}})
    (run,) = report["services"]
    expect(run["status"] == 0 and run["messages"] == [
        "tessera: config.json:1:42: network.device.eth0.type: unknown device type 'no such thing', expected one of: "
        "ethernet usb_ethernet loopback vnet; the device is left out"], run)
    report = in_json("network", config={"network": {"device": {"eth0": {"type": "ethernet", "name": "eth0"}}}})
    expect({"key": "network.device_map.0.device", "before": None, "after": "eth0"} in report["runtime"], report)


with tempfile.TemporaryDirectory() as scratch:
    os.chdir(scratch)
    os.umask(0o022)
    check_examples()
    check_findings()
    check_secrets()
    check_json()
