#pragma once

#include <atomic>
#include <string>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace ZylGUI {
class Window;
}

namespace SerkalaCharacterDemo {

/// Writes one picture on a worker of the thread pool: the image is encoded by the codec of the
/// path's extension and written to a new file, never over an existing one. The finish step, on
/// the main thread, logs the written path or shows the failure in a message window, and frees
/// the path for later name searches.
class ResizeImageTask : public ZylEngine::Base::Task {
public:
    /// Keeps a reference to the image; the scale is kept with the picture (pictures are written
    /// at the size they were rendered).
    ResizeImageTask(ZylGraphics::Image* image, const std::string& path, float scale);
    ~ResizeImageTask() override;

    void run() override;
    void cleanup() override;

    const std::string& getPath() const { return mPath; }
    float getScale() const { return mScale; }
    /// After `run`: whether the file was written, else why not.
    bool getWritten() const { return mWritten.load(); }
    const std::string& getError() const { return mError; }

private:
    std::string mPath;
    float mScale;
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
    std::string mError;
    std::atomic<bool> mWritten{false};
    bool mReleased = false;
};

/// Take Picture and View Snapshots of the view screen: pictures go into the pictures folder as
/// "<name> da'<Origin> - <n>.jpg" under the first free number.
class PictureSaver {
public:
    /// The user-data root's "pictures" folder, with a trailing "/".
    static std::string getPicturesFolder();
    /// The text with each character a file name cannot hold (<>:"/\|?* and control characters)
    /// replaced by "_".
    static std::string cleanFileNameText(const std::string& text);
    static std::string pictureFileName(const std::string& name, const std::string& origin, int number);
    /// The first free picture path in the folder: a name is taken when anything exists under it
    /// (a file that cannot be read included) or a picture of it is still being written.
    static std::string findFreePicturePath(const std::string& folder, const std::string& name, const std::string& origin);
    /// Whether a picture is being written to the path.
    static bool isPending(const std::string& path);
    /// How many pictures are being written.
    static size_t getPendingCount();

    /// Saves the picture texture (read back now, written on a worker), or without one a
    /// screenshot of the display at once. Returns the path chosen; empty when nothing could
    /// be saved (the failure is shown).
    static std::string takePicture(Serkala::SimulationObjectInstance* character, ZylGraphics::Texture* picture);
    /// Opens the pictures folder in the desktop's file browser and drops the panel's focus.
    static bool viewSnapshots(ZylGUI::Window* panel);
    /// Logs the failure and shows it in a message window naming the file.
    static void showFailure(const std::string& path, const std::string& reason);
};

} // namespace SerkalaCharacterDemo
