// The web site stand-in as a child process of a test: started on a free port of 127.0.0.1 with
// its test control, ended by its PID.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/WebServiceConnection.h"

class StandIn {
public:
    /// python: the interpreter (searched on PATH when it has no "/"); database: the sqlite3 file;
    /// certificate and key: PEM files to serve over TLS with (none: plain HTTP).
    StandIn(const std::string& python, const std::string& server, const std::string& seed, const std::string& database,
            const std::string& certificate = "", const std::string& key = "")
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            // Ends with the test, even when the test is killed or aborts.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (certificate.empty())
                ::execlp(python.c_str(), python.c_str(), server.c_str(), "--port", "0", "--db", database.c_str(),
                         "--seed", seed.c_str(), "--test-control", static_cast<char*>(nullptr));
            else
                ::execlp(python.c_str(), python.c_str(), server.c_str(), "--port", "0", "--db", database.c_str(),
                         "--seed", seed.c_str(), "--test-control", "--tls-cert", certificate.c_str(), "--tls-key",
                         key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* reader = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, reader))
            mFirstLine = line;
        std::fclose(reader);
        const std::string prefix = "listening on ";
        if (mFirstLine.rfind(prefix, 0) == 0)
            mAddress = mFirstLine.substr(prefix.size(), mFirstLine.find_last_not_of("\r\n") + 1 - prefix.size());
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() { stop(); }

    /// Ends the process (it then refuses connections).
    void stop()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

    const std::string& firstLine() const { return mFirstLine; }
    const std::string& address() const { return mAddress; }
    std::string api(const std::string& query) const
    {
        return mAddress + "/api.php?application-id=serkala-character-demo&api-version=v1&query=" + query;
    }

    /// One command to the stand-in's test control, as the form field "command"; its answer.
    ZylEngine::Tools::ValueMap control(const std::string& json) const
    {
        ZylEngine::Tools::ValueMap answer;
        ZylNetworking::WebServiceConnection::postVars(answer, mAddress + "/_control", {{"command", json}}, {}, 80);
        return answer;
    }

private:
    pid_t mPid = -1;
    std::string mFirstLine;
    std::string mAddress;
};
