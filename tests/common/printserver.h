#pragma once
// A private print server for tests: cupsd on its own port and folders with a
// cups-pdf queue. Everything it starts or writes goes when it ends.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plavoro::test {

class PrintServer {
public:
    // False with the reason in `why` when the server cannot be started.
    bool Start(std::string& why);
    ~PrintServer();

    std::string Env() const { return "CUPS_SERVER=localhost:" + std::to_string(port_); }
    int port() const { return port_; }
    const std::string& queue() const { return queue_; }
    std::string outDir() const { return (root_ / "out").string(); }

    // Whether this machine can run it (root, cupsd, the cups-pdf backend, pdftotext).
    static bool Available();
    // Waits for the next PDF in the output folder; its page texts (empty when none came).
    std::vector<std::string> WaitForPdf(bool layout = false) const;
    // Removes the PDFs of earlier prints.
    void ClearOutput() const;

private:
    std::filesystem::path root_;
    std::string queue_, pdfConf_;
    int port_ = 0;
    pid_t pid_ = 0;
};

} // namespace plavoro::test
