// Throw-away certificates for the tests of "https://" requests, made with the openssl command
// in a temporary folder when a test starts and removed with it: an authority, a server
// certificate it signed for 127.0.0.1 and localhost, one for another host name, one for a
// table of names with wildcards, an expired one, and a self-signed one nobody signed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace NetTest {

class TestCertificates {
public:
    TestCertificates()
    {
        static int made = 0;
        mFolder = std::filesystem::temp_directory_path() /
                  ("zyl_certificates_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        std::ofstream(mFolder / "openssl.cnf") << "[req]\n"
                                                  "distinguished_name = name\n"
                                                  "[name]\n"
                                                  "[authority]\n"
                                                  "basicConstraints = critical,CA:TRUE\n"
                                                  "keyUsage = critical,keyCertSign,cRLSign\n"
                                                  "subjectKeyIdentifier = hash\n"
                                                  "[server]\n"
                                                  "basicConstraints = CA:FALSE\n"
                                                  "keyUsage = critical,digitalSignature,keyEncipherment\n"
                                                  "extendedKeyUsage = serverAuth\n"
                                                  "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                                                  "[other]\n"
                                                  "basicConstraints = CA:FALSE\n"
                                                  "extendedKeyUsage = serverAuth\n"
                                                  "subjectAltName = DNS:other.example\n"
                                                  "[names]\n"
                                                  "basicConstraints = CA:FALSE\n"
                                                  "extendedKeyUsage = serverAuth\n"
                                                  "subjectAltName = DNS:a.example.test,DNS:x*.example.test,"
                                                  "DNS:*.wild.example.test\n";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        const std::string config = "-config " + path("openssl.cnf");
        auto sign = [&](const std::string& out, const std::string& section, const std::string& days, int serial) {
            return "openssl x509 -req -in " + path("server.csr") + " -CA " + path("ca.pem") + " -CAkey " +
                   path("ca.key") + " -set_serial " + std::to_string(serial) + " -days " + days + " -extfile " +
                   path("openssl.cnf") + " -extensions " + section + " -out " + path(out);
        };
        mOk = run("openssl req -x509 " + config + " -extensions authority " + key + " -keyout " + path("ca.key") +
                  " -out " + path("ca.pem") + " -days 2 -subj '/CN=Zyl Test Authority'") &&
              run("openssl req -new " + config + " " + key + " -keyout " + path("server.key") + " -out " +
                  path("server.csr") + " -subj /CN=127.0.0.1") &&
              run(sign("server.pem", "server", "2", 2)) && run(sign("other-host.pem", "other", "2", 3)) &&
              run(sign("names.pem", "names", "2", 5)) &&
              run(sign("expired.pem", "server", "-1", 4)) && // it ended before it began
              run("openssl req -x509 " + config + " -extensions server -key " + path("server.key") + " -out " +
                  path("self-signed.pem") + " -days 2 -subj /CN=127.0.0.1");
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;
    ~TestCertificates()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    /// True when every file was made (else the openssl commands' output is in "openssl.log").
    bool ok() const { return mOk; }
    /// A file of the folder: "ca.pem", "server.pem", "server.key", "other-host.pem", "names.pem"
    /// (a.example.test, x*.example.test, *.wild.example.test), "expired.pem" or
    /// "self-signed.pem" (all certificates use server.key).
    std::string path(const std::string& name) const { return (mFolder / name).string(); }

private:
    bool run(const std::string& command) const
    {
        return std::system((command + " >>" + path("openssl.log") + " 2>&1").c_str()) == 0;
    }

    std::filesystem::path mFolder;
    bool mOk = false;
};

} // namespace NetTest
