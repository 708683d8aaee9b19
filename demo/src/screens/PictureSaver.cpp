// Take Picture and View Snapshots: the free picture name, the read-back of the picture, its
// JPEG written on a worker, and the pictures folder opened on the desktop.
#include "SerkalaCharacterDemo/PictureSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <mutex>
#include <set>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;

namespace {

// Paths of pictures queued and not yet finished. Tasks are made and finished on the main thread,
// but a task the pool drops on shutdown may be destroyed elsewhere.
std::mutex gPendingMutex;
std::set<std::string> gPending;

void addPending(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    gPending.insert(path);
}

void removePending(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    gPending.erase(path);
}

/// The text of the error number (thread-safe, unlike strerror).
std::string errnoText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

/// Whether anything exists under the path (a dangling link too). Only a missing name is free:
/// any other failure to look is thrown, so a name that cannot be checked is never written.
bool nameExists(const std::string& path)
{
    // Mended: names were tested by opening the file for reading, so a file that could not be
    // read counted as free and was written over.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw ZylEngine::Exception(errnoText(errno));
}

/// Writes the bytes to a new file; an existing file is never replaced.
void writeNewFile(const std::string& path, const char* data, long size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw ZylEngine::Exception(errnoText(errno));
    long written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? errnoText(errno) : "the file could not be written completely";
            ::close(fd);
            ::unlink(path.c_str());
            throw ZylEngine::Exception(reason);
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const std::string reason = errnoText(errno);
        ::unlink(path.c_str());
        throw ZylEngine::Exception(reason);
    }
}

} // namespace

// --- ResizeImageTask -------------------------------------------------------------------------

ResizeImageTask::ResizeImageTask(ZylGraphics::Image* image, const std::string& path, float scale)
    : mPath(path), mScale(scale), mImage(image)
{
    addPending(mPath);
}

ResizeImageTask::~ResizeImageTask()
{
    if (!mReleased)
        removePending(mPath);
}

void ResizeImageTask::run()
{
    try {
        if (!mImage || mImage->getWidth() <= 0 || mImage->getHeight() <= 0)
            throw ZylEngine::Exception("the picture is empty");
        ZylEngine::IO::MemoryStream encoded;
        mImage->write(encoded, ZylEngine::Tools::GetStringFileExtension(mPath));
        writeNewFile(mPath, encoded.getData(), encoded.getSize());
        mWritten.store(true);
    } catch (const ZylEngine::Exception& e) {
        mError = e.getMessage();
    } catch (const std::exception& e) {
        mError = e.what();
    }
}

void ResizeImageTask::cleanup()
{
    removePending(mPath);
    mReleased = true;
    mImage.release();
    if (getWritten())
        SerkalaCharacterDemo::Get().log("Picture saved to " + mPath);
    else
        PictureSaver::showFailure(mPath, mError.empty() ? "it was not written" : mError);
}

// --- PictureSaver ----------------------------------------------------------------------------

std::string PictureSaver::getPicturesFolder()
{
    return SerkalaCharacterDemo::Get().getSaveGameDataLocation() + "/pictures/";
}

std::string PictureSaver::cleanFileNameText(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127 || std::strchr("<>:\"/\\|?*", c))
            c = '_';
    return out;
}

std::string PictureSaver::pictureFileName(const std::string& name, const std::string& origin, int number)
{
    return cleanFileNameText(name) + " da'" + cleanFileNameText(ZylEngine::Tools::CapitalizeString(origin)) + " - " +
           ZylEngine::Tools::IntToString(number) + ".jpg";
}

std::string PictureSaver::findFreePicturePath(const std::string& folder, const std::string& name,
                                              const std::string& origin)
{
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    for (int number = 1; number < 1000000; ++number) {
        const std::string path = prefix + pictureFileName(name, origin, number);
        // Mended: a name still being written by an earlier click counts as taken, so two quick
        // clicks give two pictures.
        if (!nameExists(path) && !isPending(path))
            return path;
    }
    throw ZylEngine::Exception("No free picture name is left in " + folder);
}

bool PictureSaver::isPending(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    return gPending.count(path) != 0;
}

size_t PictureSaver::getPendingCount()
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    return gPending.size();
}

std::string PictureSaver::takePicture(Serkala::SimulationObjectInstance* character, ZylGraphics::Texture* picture)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    const std::string folder = getPicturesFolder();
    std::string path;
    try {
        if (!character)
            throw ZylEngine::Exception("there is no character to picture");
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        path = findFreePicturePath(folder, CharacterListing::textValue(*character, "character.name"),
                                   CharacterListing::textValue(*character, "character.origin"));
        if (picture) {
            // Read back now, so the picture is the one drawn in the last frame; encoded and
            // written on a worker.
            RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
            picture->save(*image);
            RefPointer<ResizeImageTask> task(new ResizeImageTask(image.get(), path, 0.5f));
            if (auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(application.findService("ThreadPool"))) {
                pool->addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
            } else {
                task->run();
                task->cleanup();
            }
            return path;
        }
        ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
        if (!renderer)
            throw ZylEngine::Exception("no renderer exists");
        renderer->saveScreenshot(path, false);
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            throw ZylEngine::Exception("the display could not be read");
        application.log("Picture saved to " + path);
        return path;
    } catch (const ZylEngine::Exception& e) {
        showFailure(path.empty() ? folder : path, e.getMessage());
    } catch (const std::exception& e) {
        showFailure(path.empty() ? folder : path, e.what());
    }
    return "";
}

bool PictureSaver::viewSnapshots(ZylGUI::Window* panel)
{
    const bool opened = ZylEngine::Platform::OpenFileBrowser(getPicturesFolder());
    if (panel)
        panel->setFocused(nullptr);
    return opened;
}

void PictureSaver::showFailure(const std::string& path, const std::string& reason)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    const std::string file = std::filesystem::path(path).filename().string();
    application.log("The picture " + path + " could not be saved: " + reason);
    try {
        ZylGUI::Window* window = application.getDefaultGui().createQuestionWindow(
            "Take Picture", "The picture \"" + (file.empty() ? path : file) + "\" could not be saved: " + reason, "OK",
            nullptr, ZylEngine::Math::Vector2(360.0f, 120.0f), nullptr);
        window->show(false, true);
    } catch (const ZylEngine::Exception& e) {
        application.log("The message window could not be shown: " + e.getMessage());
    }
}

} // namespace SerkalaCharacterDemo
