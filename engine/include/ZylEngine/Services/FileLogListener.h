#pragma once

#include <string>

#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Services {

/// Writes log lines with CR LF to a file opened anew ("wb"), flushed after every line.
class FileLogListener : public LogListener {
public:
    explicit FileLogListener(const std::string& path);
    ~FileLogListener() override;

protected:
    void logMessage(const std::string& message, LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override;

    Tools::RefPointer<IO::FileStream> mStream;
};

} // namespace ZylEngine::Services
