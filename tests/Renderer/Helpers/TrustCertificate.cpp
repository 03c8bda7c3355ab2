// Adds a DER certificate file to the machine's trusted roots, or removes it again, so that
// WinINet inside the Wine prefix accepts a test server's certificate:
//   TrustCertificate add FILE | remove FILE
// Exit code 0 on success, 1 on a failure it names on the standard error, 2 for bad arguments.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <windows.h>
#include <wincrypt.h>

namespace
{
bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

int Fail(const char* what)
{
    std::fprintf(stderr, "TrustCertificate: %s failed: %lu\n", what,
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}

// Wine's system "Root" store is a copy that takes additions but forgets deletions, so removal
// goes to the registry store underneath it.
HCERTSTORE OpenRootStore(bool forRemoval)
{
    return CertOpenStore(forRemoval ? CERT_STORE_PROV_SYSTEM_REGISTRY_A : CERT_STORE_PROV_SYSTEM_A,
                         0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
}

int Add(HCERTSTORE store, const std::vector<BYTE>& der)
{
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        return Fail("CertAddEncodedCertificateToStore");
    return 0;
}

// Removes every copy of the certificate; one that is not there is no failure.
int Remove(HCERTSTORE store, const std::vector<BYTE>& der)
{
    PCCERT_CONTEXT wanted =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!wanted)
        return Fail("CertCreateCertificateContext");
    int result = 0;
    for (;;)
    {
        PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, wanted, nullptr);
        if (!found)
            break;
        // Deleting frees the found context.
        if (!CertDeleteCertificateFromStore(found))
        {
            result = Fail("CertDeleteCertificateFromStore");
            break;
        }
    }
    CertFreeCertificateContext(wanted);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0))
    {
        std::fprintf(stderr, "usage: TrustCertificate add|remove FILE\n");
        return 2;
    }
    std::vector<BYTE> der;
    if (!ReadFileBytes(argv[2], der))
    {
        std::fprintf(stderr, "TrustCertificate: cannot read %s\n", argv[2]);
        return 1;
    }
    const bool add = std::strcmp(argv[1], "add") == 0;
    HCERTSTORE store = OpenRootStore(!add);
    if (!store)
        return Fail("CertOpenStore");
    const int result = add ? Add(store, der) : Remove(store, der);
    CertCloseStore(store, 0);
    return result;
}
