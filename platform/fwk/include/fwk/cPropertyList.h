#pragma once

#include <map>
#include <string>
#include <vector>

namespace fwk {

// The process's properties: configuration by key, filled from the command line
// ("-key value" pairs) and by the program itself.
class cPropertyList {
public:
    std::string GetStringForKey(const std::string& key, const std::string& defaultValue) const;
    // As GetStringForKey; the names the tools use for their command-line options.
    std::string GetArgStringForKey(const std::string& key, const std::string& defaultValue) const;
    // The default also for a value that is no number of the type's range.
    int GetArgInt32ForKey(const std::string& key, int defaultValue) const;
    unsigned short GetArgInt16ForKey(const std::string& key, unsigned short defaultValue) const;
    bool HasKey(const std::string& key) const;

    void SetStringForKey(const std::string& key, const std::string& value);
    void RemoveKey(const std::string& key);
    void Clear();

    // Takes "-key value" pairs. An option without a value ("-verbose" last, or
    // followed by another option) gets the empty value; other words, a negative number
    // that is no option's value among them, are kept, in order, as the positional
    // arguments.
    void ParseArgs(int argc, const char* const* argv);
    const std::map<std::string, std::string>& Entries() const { return m_entries; }
    // The words of the last ParseArgs that are neither options nor their values.
    const std::vector<std::string>& Positional() const { return m_positional; }

private:
    std::map<std::string, std::string> m_entries;
    std::vector<std::string> m_positional;
};

cPropertyList& fwkProperties();

} // namespace fwk
