#pragma once

#include <string>
#include <vector>

#include "ZylEngine/IO/DataComponent.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::IO {

/// A section of the nested-section text format: "begin <type> <params>" ... "end", holding
/// components (one per line: a name and parameters) and nested sections. Lines end with LF,
/// nesting is indented with TABs, '#' starts a comment. A section read from a stream is the
/// root: its own type and parameters stay empty.
class DataSection {
public:
    DataSection() = default;
    DataSection(const DataSection& other) = default;
    DataSection& operator=(const DataSection& other) = default;
    DataSection(DataSection&& other) noexcept = default;
    DataSection& operator=(DataSection&& other) noexcept = default;
    ~DataSection() = default;

    /// Deepest nesting of sections a read accepts.
    static constexpr int MaxDepth = 128;

    void setType(const std::string& type) { mType = type; }
    const std::string& getType() const { return mType; }
    void addParam(const std::string& param) { mParameters.push_back(param); }
    /// Throws for an index at or past getParamCount.
    const std::string& getParam(unsigned int index) const;
    unsigned int getParamCount() const { return static_cast<unsigned int>(mParameters.size()); }

    void addComponent(const DataComponent& component) { mComponents.push_back(component); }
    /// A component with one parameter: the value's text form.
    void addComponent(const std::string& name, float value);
    void addComponent(const std::string& name, const Math::Vector2& value);
    void addComponent(const std::string& name, const Math::Vector3& value);
    void addComponent(const std::string& name, const Math::Color& value);
    void addComponent(const std::string& name, const Math::Rectangle& value);
    void addComponent(const std::string& name, bool value);
    void addComponent(const std::string& name, const std::string& value);
    void addComponent(const std::string& name, const char* value);
    /// Throws for an index at or past getComponentCount.
    const DataComponent& getComponent(unsigned int index) const;
    unsigned int getComponentCount() const { return static_cast<unsigned int>(mComponents.size()); }
    /// The first component of exactly that name (letter case matters), or null.
    const DataComponent* findComponent(const std::string& name) const;
    /// Removes the first component of that name, if any.
    void removeComponent(const std::string& name);

    void addSection(const DataSection& section) { mSections.push_back(section); }
    /// Throws for an index at or past getSectionCount.
    const DataSection& getSection(unsigned int index) const;
    unsigned int getSectionCount() const { return static_cast<unsigned int>(mSections.size()); }

    /// Empties the type, the parameters and the nested sections; the components stay.
    void clear();

    /// Parses the stream's lines into this section as the root, after what it already holds.
    /// Throws "Unexpected 'end' tag found", "Unexpected end of file" and, past MaxDepth,
    /// "Sections nested too deeply"; what was read before
    /// the error stays.
    void read(const Base::Stream& stream);
    /// Writes this section; without header only its parameters (or nothing) on the first line.
    void write(Base::Stream& stream, bool withHeader = false) const;

private:
    void readSection(const Base::Stream& stream, int depth);
    static void writeLine(Base::Stream& stream, const std::string& text, int depth);
    void writeSection(Base::Stream& stream, int depth, bool withHeader) const;

    std::vector<DataSection> mSections;
    std::vector<DataComponent> mComponents;
    std::vector<std::string> mParameters;
    std::string mType;
};

} // namespace ZylEngine::IO
