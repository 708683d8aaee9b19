#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Base {

/// A serialisable object whose state is a set of named values (reflection). A derived class
/// lists its values with descriptors and gets and sets each by name; the value-map and
/// stream forms, tag filtering and saved defaults are built from those three operations.
class Object : public Serializable {
public:
    /// Descriptor of one reflected value.
    struct ObjectValueEntry {
        ObjectValueEntry() = default;
        ObjectValueEntry(std::string name, std::string type, std::string label, std::string category,
                         std::vector<std::string> tags = {})
            : name(std::move(name)), type(std::move(type)), label(std::move(label)),
              category(std::move(category)), tags(std::move(tags))
        {
        }
        std::string name;
        /// Editor type text ("text", "int|1|100|", "enum|A|B", ...), handed on only.
        std::string type;
        std::string label;
        std::string category;
        std::vector<std::string> tags;
    };

    /// Result of editor commands.
    enum CommandResult { CommandFailed = 0, CommandSucceeded = 1 };

    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    ~Object() override = default;

    /// Every value: a u32 count, then name and Variant per value in descriptor order.
    void writeStream(Stream& stream) const override;
    /// Reads the stream form and sets each value; a value the class rejects is logged and skipped.
    void readStream(const Stream& stream) override;

    virtual void getValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void setValue(const std::string& name, const Tools::Variant& value) = 0;
    virtual Tools::Variant getValue(const std::string& name) const = 0;

    /// Remembers every value, replacing what was saved before.
    virtual void saveDefault();
    /// Sets every saved value again, in name order; nothing when none were saved.
    virtual void restoreDefault();

    /// The values that carry at least one included tag and no excluded one.
    virtual void writeToValueMap(Tools::ValueMap& out, const std::vector<std::string>& includeTags,
                                 const std::vector<std::string>& excludeTags) const;
    /// The values that carry the tag.
    virtual void writeToValueMap(Tools::ValueMap& out, const std::string& tag) const;
    /// Every value. Entries of other names in out stay.
    virtual void writeToValueMap(Tools::ValueMap& out) const;
    /// setValue for every entry, in key order.
    virtual void readFromValueMap(const Tools::ValueMap& values);

    virtual void writeStream(Stream& stream, const std::vector<std::string>& includeTags,
                             const std::vector<std::string>& excludeTags) const;
    virtual void writeStream(Stream& stream, const std::string& tag) const;

    const Tools::ValueMap& getSavedDefaults() const { return mDefaults; }

protected:
    void writeEntries(Stream& stream, const std::vector<ObjectValueEntry>& entries) const;
    void writeEntries(Tools::ValueMap& out, const std::vector<ObjectValueEntry>& entries) const;
    std::vector<ObjectValueEntry> entriesWithTags(const std::vector<std::string>& includeTags,
                                                  const std::vector<std::string>& excludeTags) const;

private:
    Tools::ValueMap mDefaults;
};

} // namespace ZylEngine::Base
