/*
 * Holds a tree of sections, each with a type, parameters, components and child sections, and
 * converts it to and from a line-based text form. Reading and writing both recurse once per
 * nesting level, passing the same stream down, so each level carries on where the previous one
 * stopped. Typed values are turned into text when they are added, and the text is what gets stored
 * and written.
 */
#include "ZylEngine/IO/DataSection.h"

#include <string>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::IO {

namespace {

// Index 3 in a section with two parameters gives "Error in DataSection::getParam - Parameter index
// 3 out of range (2)".
std::string outOfRange(const char* operation, const char* what, unsigned int index, size_t count)
{
    return std::string("Error in DataSection::") + operation + " - " + what + " index " + std::to_string(index) +
           " out of range (" + std::to_string(count) + ")";
}

} // namespace

const std::string& DataSection::getParam(unsigned int index) const
{
    if (index >= mParameters.size())
        throw Exception(outOfRange("getParam", "Parameter", index, mParameters.size()));
    return mParameters[index];
}

const DataComponent& DataSection::getComponent(unsigned int index) const
{
    if (index >= mComponents.size())
        throw Exception(outOfRange("getComponent", "Component", index, mComponents.size()));
    return mComponents[index];
}

const DataSection& DataSection::getSection(unsigned int index) const
{
    if (index >= mSections.size())
        throw Exception(outOfRange("getSection", "Section", index, mSections.size()));
    return mSections[index];
}

// Always appends, so adding a name twice leaves two components, of which findComponent returns the
// first.
void DataSection::addComponent(const std::string& name, const std::string& value)
{
    DataComponent component;
    component.setName(name);
    component.addParam(value);
    mComponents.push_back(component);
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and ranks above building a std::string. A null pointer is stored as an empty
// value.
void DataSection::addComponent(const std::string& name, const char* value)
{
    addComponent(name, std::string(value ? value : ""));
}

void DataSection::addComponent(const std::string& name, float value)
{
    addComponent(name, Tools::FloatToString(value));
}

void DataSection::addComponent(const std::string& name, const Math::Vector2& value)
{
    addComponent(name, Tools::Vector2ToString(value));
}

void DataSection::addComponent(const std::string& name, const Math::Vector3& value)
{
    addComponent(name, Tools::Vector3ToString(value));
}

void DataSection::addComponent(const std::string& name, const Math::Color& value)
{
    addComponent(name, Tools::ColorToString(value));
}

void DataSection::addComponent(const std::string& name, const Math::Rectangle& value)
{
    addComponent(name, Tools::RectangleToString(value));
}

void DataSection::addComponent(const std::string& name, bool value)
{
    addComponent(name, Tools::BoolToString(value));
}

// The match is case-sensitive, and readSection lowercases component names, so what was read from a
// stream is found only by its lower-case name. The pointer refers into mComponents and is invalid
// once components are added or removed.
const DataComponent* DataSection::findComponent(const std::string& name) const
{
    for (const DataComponent& component : mComponents)
        if (component.getName() == name)
            return &component;
    return nullptr;
}

void DataSection::removeComponent(const std::string& name)
{
    for (auto it = mComponents.begin(); it != mComponents.end(); ++it) {
        if (it->getName() == name) {
            // Erasing invalidates the iterator, so the loop must end here; later components of the
            // same name stay.
            mComponents.erase(it);
            return;
        }
    }
}

void DataSection::clear()
{
    mType.clear();
    mParameters.clear();
    mSections.clear();
}

// ---------------------------------------------------------------------------------------------
// Reading

void DataSection::read(const Base::Stream& stream)
{
    readSection(stream, 0);
}

// Reads lines into this section until its "end", or until the end of the stream at depth 0. What
// is read is appended to what the section already holds.
void DataSection::readSection(const Base::Stream& stream, int depth)
{
    while (!stream.getEndOfStream()) {
        const Tools::StringList tokens = Tools::TokenizeString(stream.readLine(), " \r\t\n");
        if (tokens.empty())
            continue;
        const std::string keyword = Tools::LowerString(tokens[0]);
        if (keyword == "end") {
            // The top level was opened by no "begin", so there is nothing for an "end" to close.
            if (depth == 0)
                throw Exception("Unexpected 'end' tag found");
            return;
        }
        if (keyword == "begin") {
            // Mended: each "begin" recursed once more without a limit, so a file of nothing but
            // "begin" lines overflowed the stack.
            if (depth >= MaxDepth)
                throw Exception("Sections nested too deeply");
            DataSection section;
            // For "begin Mesh a b" the type is "Mesh" and the parameters are "a" and "b"; only the
            // keyword is lowercased.
            if (tokens.size() > 1)
                section.mType = tokens[1];
            for (size_t i = 2; i < tokens.size(); ++i)
                section.mParameters.push_back(tokens[i]);
            // The child consumes the lines up to and including its own "end", so this loop resumes
            // just after it. It joins mSections only once complete; if it throws, it is dropped.
            section.readSection(stream, depth + 1);
            mSections.push_back(std::move(section));
            continue;
        }
        DataComponent component;
        component.setName(keyword);
        for (size_t i = 1; i < tokens.size(); ++i)
            component.addParam(tokens[i]);
        mComponents.push_back(std::move(component));
    }
    // Running out of lines is normal only at the top; deeper down a "begin" is still open.
    if (depth > 0)
        throw Exception("Unexpected end of file");
}

// ---------------------------------------------------------------------------------------------
// Writing

void DataSection::write(Base::Stream& stream, bool withHeader) const
{
    writeSection(stream, 0, withHeader);
}

void DataSection::writeLine(Base::Stream& stream, const std::string& text, int depth)
{
    std::string line(static_cast<size_t>(depth), '\t');
    line += text;
    line += '\n';
    stream.writeData(line.data(), static_cast<long>(line.size()));
}

void DataSection::writeSection(Base::Stream& stream, int depth, bool withHeader) const
{
    // Without a header the type and the closing "end" are both left out, as a stray "end" would
    // make readSection throw at depth 0. The parameters are still written, and with none the line
    // is blank, which reading skips.
    std::string header = withHeader ? "begin " + mType : std::string();
    for (const std::string& param : mParameters)
        header += " " + param;
    writeLine(stream, header, depth);

    for (const DataComponent& component : mComponents) {
        std::string line = component.getName();
        for (unsigned int i = 0; i < component.getParamCount(); ++i)
            line += " \"" + component.getParam(i) + "\"";
        writeLine(stream, line, depth + 1);
    }
    // Child sections follow all components, whatever their order was when read, and always get a
    // header so that their "begin" and "end" pair up.
    for (const DataSection& section : mSections)
        section.writeSection(stream, depth + 1, true);
    if (withHeader)
        writeLine(stream, "end", depth);
}

} // namespace ZylEngine::IO
