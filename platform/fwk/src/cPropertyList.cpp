/*
 * Keeps named text properties, filled by setters or from the command line, and reads them back as
 * text or numbers with a default. Numbers are converted at each read, so unreadable text shows up
 * there as the default. fwkProperties gives the whole process one shared list.
 */
#include "fwk/cPropertyList.h"

#include "fwk/cHelper.h"

namespace fwk {

std::string cPropertyList::GetStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? defaultValue : it->second;
}

std::string cPropertyList::GetArgStringForKey(const std::string& key, const std::string& defaultValue) const {
    return GetStringForKey(key, defaultValue);
}

int cPropertyList::GetArgInt32ForKey(const std::string& key, int defaultValue) const {
    int value = defaultValue;
    auto it = m_entries.find(key);
    if (it != m_entries.end() && !cHelper::StringToNum(it->second, value)) {
        value = defaultValue;
    }
    return value;
}

unsigned short cPropertyList::GetArgInt16ForKey(const std::string& key, unsigned short defaultValue) const {
    // Read into a wider type so that 70000 is seen as too large and gives the default, where a
    // plain cast would make it 4464.
    unsigned int value = 0;
    auto it = m_entries.find(key);
    if (it == m_entries.end() || !cHelper::StringToNum(it->second, value) || value > 65535) {
        return defaultValue;
    }
    return static_cast<unsigned short>(value);
}

bool cPropertyList::HasKey(const std::string& key) const { return m_entries.count(key) != 0; }

void cPropertyList::SetStringForKey(const std::string& key, const std::string& value) { m_entries[key] = value; }

void cPropertyList::RemoveKey(const std::string& key) { m_entries.erase(key); }

void cPropertyList::Clear() { m_entries.clear(); }

void cPropertyList::ParseArgs(int argc, const char* const* argv) {
    // Positional words start afresh on each call, but named entries stay, and a repeated option
    // overwrites the earlier value. Reading starts at 1 to skip the program name.
    m_positional.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A negative number is a word of its own ("svcctl reboot -1"), never an option:
        // no key begins with a digit.
        if (word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) {
            m_positional.push_back(word);
            continue;
        }
        const std::string key = word.substr(1);
        // A value may itself start with '-' (a negative number) unless it names
        // another option; a lone "-" is a value.
        const bool hasValue = i + 1 < argc && (argv[i + 1][0] != '-' || argv[i + 1][1] == '\0' ||
                                               (argv[i + 1][1] >= '0' && argv[i + 1][1] <= '9'));
        // Taking the value also steps past it. For "-v -p -5 x", v gets empty text, p gets "-5"
        // and x becomes positional.
        m_entries[key] = hasValue ? argv[++i] : "";
    }
}

// Built at first use, so it can be called from other static constructors.
cPropertyList& fwkProperties() {
    static cPropertyList properties;
    return properties;
}

} // namespace fwk
