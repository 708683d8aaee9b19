/*
 * Writes log lines to a file opened on construction and flushes after each one, so that little is
 * lost if the process stops suddenly.
 */
#include "ZylEngine/Services/FileLogListener.h"

#include "ZylEngine/Exception.h"

namespace ZylEngine::Services {

FileLogListener::FileLogListener(const std::string& path) : mStream(new IO::FileStream)
{
    mAppendTime = true;
    // Mode "wb" empties an existing file, so each listener starts a new log.
    mStream->open(path, "wb");
}

FileLogListener::~FileLogListener()
{
    // A log has nowhere to report that its own file could not be written.
    try {
        if (mStream.isValid() && mStream->getOpen())
            mStream->close();
    } catch (const Exception&) {
    }
}

void FileLogListener::logMessage(const std::string& message, LogLevel level, const std::string& library,
                                 const std::string& className, const std::string& function)
{
    std::string line = buildLine(message, level, library, className, function, mAppendTime);
    line += "\r\n";
    mStream->writeData(line.data(), static_cast<long>(line.size()));
    // A failed flush is swallowed so that it does not interrupt the code that logged the message.
    try {
        mStream->flush();
    } catch (const Exception&) {
    }
}

} // namespace ZylEngine::Services
