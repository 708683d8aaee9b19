/*
 * Gathers time and hit counts for nested code scopes and writes them as an indented text report. A
 * ScopePerformanceTimer pushes its name on the calling thread's stack when built; when destroyed
 * it adds its time under the dotted path of the open scopes, then pops. Threads that reach the
 * same path add to one shared entry. For the report, the flat paths become a tree whose lines show
 * each entry's share of its parent.
 */
#include "ZylEngine/Services/PerformanceMonitor.h"

#include <mutex>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Services {

std::atomic<PerformanceMonitor*> PerformanceMonitor::mPtr{nullptr};

namespace {

uint32_t currentThreadID()
{
    return static_cast<uint32_t>(::gettid());
}

void writeText(Base::Stream& stream, const std::string& text)
{
    if (!text.empty())
        stream.writeData(text.data(), static_cast<long>(text.size()));
}

} // namespace

PerformanceMonitor::PerformanceMonitor()
{
    mPtr.store(this);
}

// Copies only the samples and stacks. mPtr is left alone, so a copy does not become the instance
// that Get() returns.
PerformanceMonitor::PerformanceMonitor(const PerformanceMonitor& other) : Base::Service(other)
{
    std::lock_guard<Platform::Mutex> lock(other.mMutex);
    mTimes = other.mTimes;
    mCounts = other.mCounts;
    mCallStacks = other.mCallStacks;
}

PerformanceMonitor& PerformanceMonitor::operator=(const PerformanceMonitor& other)
{
    if (this == &other)
        return *this;
    std::lock_guard<Platform::Mutex> otherLock(other.mMutex);
    std::lock_guard<Platform::Mutex> lock(mMutex);
    mTimes = other.mTimes;
    mCounts = other.mCounts;
    mCallStacks = other.mCallStacks;
    return *this;
}

PerformanceMonitor::~PerformanceMonitor()
{
    // Clears mPtr only if it still points here; destroying a copy or an older monitor leaves the
    // registered one in place.
    PerformanceMonitor* self = this;
    mPtr.compare_exchange_strong(self, nullptr);
}

PerformanceMonitor& PerformanceMonitor::Get()
{
    PerformanceMonitor* monitor = mPtr.load();
    if (!monitor)
        throw Exception("Error - No PerformanceMonitor exists.");
    return *monitor;
}

void PerformanceMonitor::pushCall(const std::string& name)
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    // Stacks are keyed by thread, so a scope must close on the thread that opened it.
    mCallStacks[currentThreadID()].push_back(name);
}

void PerformanceMonitor::popCall()
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    auto it = mCallStacks.find(currentThreadID());
    if (it == mCallStacks.end() || it->second.empty())
        return;
    it->second.pop_back();
}

void PerformanceMonitor::addTime(float seconds)
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    // With "Frame" and "Draw" open, the sample goes to "Frame.Draw". The innermost name must
    // therefore still be on the stack when this runs.
    const std::string path = Tools::CombineStringList(mCallStacks[currentThreadID()], ".");
    auto found = mTimes.find(path);
    if (found != mTimes.end()) {
        found->second += seconds;
        mCounts[path] += 1;
    } else {
        mTimes[path] = seconds;
        mCounts[path] = 1;
    }
}

float PerformanceMonitor::getTime(const std::string& path) const
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    auto it = mTimes.find(path);
    return it == mTimes.end() ? 0.0f : it->second;
}

uint32_t PerformanceMonitor::getCount(const std::string& path) const
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    auto it = mCounts.find(path);
    return it == mCounts.end() ? 0 : it->second;
}

void PerformanceMonitor::getPerformanceTable(Table& table) const
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    for (const auto& [path, time] : mTimes) {
        Table* level = &table;
        PerformanceDataTable* node = nullptr;
        // Walks one level per segment and creates absent nodes on the way, so "Frame.Draw" may
        // arrive before "Frame". A parent made like this gets its own time when its path comes up.
        // A scope name that itself contains a dot splits into several levels.
        for (const std::string& segment : Tools::SplitString(path, ".", false, true)) {
            Tools::RefPointer<PerformanceDataTable>& slot = (*level)[segment];
            if (!slot)
                slot = new PerformanceDataTable;
            node = slot.get();
            level = &node->mChildren;
        }
        if (!node)
            continue;
        node->mTime = time;
        auto count = mCounts.find(path);
        node->mCount = count == mCounts.end() ? 0 : count->second;
    }
}

void PerformanceMonitor::writePerformanceTableEntry(Base::Stream& stream, const std::string& name,
                                                    const PerformanceDataTable& entry, float parentTime,
                                                    const std::string& indent) const
{
    // The percentage is relative to the parent: 0.5 s under a 2 s parent prints as 25%. Top-level
    // entries are measured against the caller's totalTime.
    std::string text = indent + Tools::FloatToString(entry.mTime / parentTime * 100.0f, 6) + "% - " + name + " (" +
                       std::to_string(entry.mCount) + ")";
    // Pads to column 100 so the seconds line up; text of 98 characters or more gets two spaces
    // instead.
    if (text.size() < 98)
        text.append(100 - text.size(), ' ');
    else
        text.append("  ");
    text += Tools::FloatToString(entry.mTime, 6) + "\r\n";
    writeText(stream, text);
    for (const auto& [childName, child] : entry.mChildren)
        writePerformanceTableEntry(stream, childName, *child, entry.mTime, indent + "    ");
}

void PerformanceMonitor::writePerformanceTable(const std::string& fileName, const std::string& header,
                                               const std::string& footer, float totalTime)
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    Table table;
    // Takes mMutex again while it is already held here, so this call depends on the mutex being
    // recursive.
    getPerformanceTable(table);
    IO::FileStream stream;
    stream.open(fileName, "wb");
    writeText(stream, header);
    for (const auto& [name, entry] : table)
        writePerformanceTableEntry(stream, name, *entry, totalTime, "");
    writeText(stream, footer);
    stream.close();
}

ScopePerformanceTimer::ScopePerformanceTimer(const std::string& name) : mName(name)
{
    // Throws if no monitor exists, and the destructor then never runs for this object.
    PerformanceMonitor::Get().pushCall(mName);
}

ScopePerformanceTimer::~ScopePerformanceTimer()
{
    // A monitor that went away while the scope was open loses this sample, nothing more.
    try {
        // addTime comes before popCall because the path is built from the stack. The catch-all is
        // needed since an exception leaving a destructor ends the program.
        PerformanceMonitor& monitor = PerformanceMonitor::Get();
        monitor.addTime(static_cast<float>(mTimer.getDeltaSeconds(true)));
        monitor.popCall();
    } catch (...) {
    }
}

} // namespace ZylEngine::Services
