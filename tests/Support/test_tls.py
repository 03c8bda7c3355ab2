"""Test certificates made with openssl: a CA and a "localhost" server certificate it signed, and
another CA with its own "localhost" certificate, which a client trusting only the first refuses.

Neither libcurl nor WinINet matches an IP address in a certificate under Wine, so the servers
listen on 127.0.0.1 and clients connect by the name "localhost".
"""
import os
import ssl
import subprocess
import tempfile
from dataclasses import dataclass


@dataclass
class Authority:
    ca_pem: str      # the CA's certificate, PEM
    ca_der: str      # the same, DER (for the Windows certificate store)
    server_pem: str  # the "localhost" certificate this CA signed
    server_key: str

    def server_context(self):
        """A TLS server context presenting the "localhost" certificate."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.server_pem, self.server_key)
        return context


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_authority(folder, name):
    """A CA called name and its "localhost" certificate, written into folder."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_pem, ca_der = f"{name}-ca.key", f"{name}-ca.pem", f"{name}-ca.der"
    key, csr, pem, ext = f"{name}-server.key", f"{name}-server.csr", f"{name}-server.pem", f"{name}.ext"
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem,
             "-days", "30", "-subj", f"/CN=Copper Glen Test CA {name}",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("x509", "-in", ca_pem, "-outform", "DER", "-out", ca_der, cwd=folder)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", "/CN=localhost", cwd=folder)
    with open(os.path.join(folder, ext), "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
             "-out", pem, "-days", "30", "-sha256", "-extfile", ext, cwd=folder)
    join = lambda f: os.path.join(folder, f)
    return Authority(join(ca_pem), join(ca_der), join(pem), join(key))


def make_test_authorities(folder=None):
    """(trusted, other): two independent authorities in folder (a new temporary one if None)."""
    folder = folder or tempfile.mkdtemp(prefix="copperglen-tls-")
    return make_authority(folder, "trusted"), make_authority(folder, "other")


def wine_path(path):
    """The Windows form of a Linux path, through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")
