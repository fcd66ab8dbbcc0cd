/*
 * Cuts a byte stream into HTTP messages. Appended bytes gather in one buffer; a step reads a
 * header block into a half-built message, then waits until the announced body has arrived and sets
 * the whole aside for collection. The state between steps is the buffer, its read offset, the
 * half-built message and the body length expected. The caller appends, then steps until more bytes
 * are needed or an error comes, collecting a finished message before the next step. The first
 * error is final.
 */
#include "wirekit/cHttpParser.h"

#include "fwk/cHelper.h"
#include "wirekit/cHttpBase.h"

#include <strings.h>

#include <vector>

namespace {

bool IsTokenChar(unsigned char c) {
    static const std::string kSpecials = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.find(static_cast<char>(c)) != std::string::npos;
}

bool IsToken(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (unsigned char c : text) {
        if (!IsTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// Bytes from 0x80 up pass; control characters other than the tab do not, so a NUL or a stray CR
// cannot hide in a value.
bool IsFieldValue(const std::string& text) {
    for (unsigned char c : text) {
        if (c != '\t' && (c < 0x20 || c == 0x7f)) {
            return false;
        }
    }
    return true;
}

// Only a path from the root is taken: an absolute URL, a lone asterisk and raw bytes outside
// visible ASCII are refused, so other characters must come percent-encoded.
bool IsTarget(const std::string& text) {
    if (text.empty() || text[0] != '/') {
        return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty pairs are skipped: a=1&&b& gives a with 1 and b with an empty value. Splitting comes
// before decoding, so an encoded & or = (%26, %3D) stays part of its key or value.
bool DecodeQuery(const std::string& query, fwk::s_map_string_string& params) {
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            std::string key;
            std::string value;
            if (!cHttpParser::DecodeComponent(pair.substr(0, equals), key) ||
                (equals != std::string::npos && !cHttpParser::DecodeComponent(pair.substr(equals + 1), value))) {
                return false;
            }
            params.SetAt(fwk::s_string(key), fwk::s_string(value));
        }
        start = end + 1;
    }
    return true;
}

} // namespace

cHttpParser::~cHttpParser() {
    if (m_message != nullptr) {
        m_message->Release();
    }
    if (m_done != nullptr) {
        m_done->Release();
    }
}

// Example: a+%41 becomes a, blank, A (4 * 16 + 1 = 65), while %4 at the end fails as its second
// digit is missing. On failure out holds the part decoded so far. text and out must be different
// strings, since out is cleared first.
bool cHttpParser::DecodeComponent(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            const int high = i + 1 < text.size() ? fwk::cHelper::HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? fwk::cHelper::HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return false;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

void cHttpParser::Append(const char* data, std::size_t size) {
    if (m_errorCode == 0) {
        m_buffer.append(data, size);
    }
}

bool cHttpParser::InMessage() const { return m_message != nullptr || m_start < m_buffer.size(); }

// The reference passes to the caller. A message must be taken before the next one completes,
// because Next then points m_done at the new one.
cHttpBase* cHttpParser::TakeMessage() {
    cHttpBase* message = m_done;
    m_done = nullptr;
    return message;
}

cHttpParser::Result cHttpParser::Fail(int code, const std::string& text) {
    m_errorCode = code;
    m_errorText = text;
    m_buffer.clear();
    m_start = 0;
    return Result::Error;
}

cHttpParser::Result cHttpParser::Next() {
    if (m_errorCode != 0) {
        return Result::Error;
    }
    if (m_message == nullptr) {
        // Blank lines between messages are tolerated, as HTTP/1.1 allows.
        while (m_buffer.compare(m_start, 2, "\r\n") == 0) {
            m_start += 2;
        }
        const std::size_t end = m_buffer.find("\r\n\r\n", m_start);
        const std::size_t available = m_buffer.size() - m_start;
        if (end == std::string::npos) {
            if (available > kMaxHeaderBlock) {
                return Fail(431, "header block too large");
            }
            m_buffer.erase(0, m_start);
            m_start = 0;
            return Result::NeedMore;
        }
        // Checked again because the terminator and the surplus can come in one Append: 16384 bytes
        // with the closing blank line pass, 16385 do not.
        if (end - m_start + 4 > kMaxHeaderBlock) {
            return Fail(431, "header block too large");
        }
        // The block keeps the CRLF of its last field, so every line ParseHead looks for has an
        // end. For a 14-byte request line at offset 0 and the field A: b, end is 20, the block 22
        // bytes and m_start moves to 24.
        const std::string block = m_buffer.substr(m_start, end - m_start + 2);
        m_start = end + 4;
        const Result head = ParseHead(block);
        if (head == Result::Error) {
            return head;
        }
        if (m_expectContinue && m_bodyLength > 0 && m_buffer.size() - m_start < m_bodyLength) {
            m_expectContinue = false;
            return Result::Continue;
        }
    }
    if (m_buffer.size() - m_start < m_bodyLength) {
        return Result::NeedMore;
    }
    m_message->SetContent(m_buffer.substr(m_start, m_bodyLength));
    m_start += m_bodyLength;
    // What remains belongs to the next message, so pipelined requests survive and the buffer does
    // not grow with past ones.
    m_buffer.erase(0, m_start);
    m_start = 0;
    m_done = m_message;
    m_message = nullptr;
    m_bodyLength = 0;
    return Result::Message;
}

cHttpParser::Result cHttpParser::ParseHead(const std::string& block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t end = block.find("\r\n", start);
        const std::string line = block.substr(start, end - start);
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
            return Fail(400, "bare line break");
        }
        lines.push_back(line);
        start = end + 2;
    }
    if (lines.size() - 1 > kMaxHeaders) {
        return Fail(431, "too many header fields");
    }

    const std::string& first = lines[0];
    // The third part runs to the end of the line, so a reason phrase may hold blanks; in a request
    // an extra blank lands in the version and fails there.
    const std::size_t space1 = first.find(' ');
    const std::size_t space2 = space1 == std::string::npos ? std::string::npos : first.find(' ', space1 + 1);
    if (space2 == std::string::npos) {
        return Fail(400, "malformed start line");
    }
    const std::string part1 = first.substr(0, space1);
    const std::string part2 = first.substr(space1 + 1, space2 - space1 - 1);
    const std::string part3 = first.substr(space2 + 1);
    const bool response = part1.compare(0, 5, "HTTP/") == 0;
    if (response) {
        if ((part1 != "HTTP/1.1" && part1 != "HTTP/1.0") || part2.size() != 3 || part2[0] < '1' || part2[0] > '5' ||
            part2.find_first_not_of("0123456789") != std::string::npos || !IsFieldValue(part3)) {
            return Fail(400, "malformed status line");
        }
        m_message = new cHttpResponse(part2, part3);
    } else {
        if (!IsToken(part1) || part1.size() > 16 || !IsTarget(part2) || (part3 != "HTTP/1.1" && part3 != "HTTP/1.0")) {
            return Fail(400, "malformed request line");
        }
        const std::size_t question = part2.find('?');
        auto* request = new cHttpRequest(part1, part2.substr(0, question), part3);
        m_message = request;
        if (question != std::string::npos && !DecodeQuery(part2.substr(question + 1), *request->GetQueryParams())) {
            return Fail(400, "malformed query");
        }
    }

    bool haveLength = false;
    std::size_t length = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        // A folded line is refused here too, as it begins with a blank, which no token holds; so
        // is a blank before the colon.
        if (colon == std::string::npos || !IsToken(line.substr(0, colon))) {
            return Fail(400, "malformed header field");
        }
        const std::string name = line.substr(0, colon);
        const std::string value = Trim(line.substr(colon + 1));
        if (!IsFieldValue(value)) {
            return Fail(400, "malformed header field");
        }
        // The body's end is found by Content-Length alone; letting this pass would read chunk
        // framing as the next message.
        if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
            return Fail(501, "Transfer-Encoding not supported");
        }
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            // Nine digits at most keep stoul from overflowing; the real bound, kMaxBody, is
            // checked after the loop. Repeated equal lengths pass, differing ones would leave the
            // body's end in doubt.
            if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
                return Fail(400, "malformed Content-Length");
            }
            const std::size_t parsed = std::stoul(value);
            if (haveLength && parsed != length) {
                return Fail(400, "conflicting Content-Length");
            }
            haveLength = true;
            length = parsed;
        }
        if (strcasecmp(name.c_str(), "Expect") == 0) {
            if (response || strcasecmp(value.c_str(), "100-continue") != 0) {
                return Fail(417, "expectation not supported");
            }
            m_expectContinue = true;
        }
        m_message->AddHeader(name, value);
    }
    if (length > kMaxBody) {
        return Fail(413, "body too large");
    }
    if (response && !haveLength) {
        // Only these carry no body; reading one up to the end of the connection
        // would leave no room for the next response.
        const bool bodiless = part2[0] == '1' || part2 == "204" || part2 == "304";
        if (!bodiless) {
            return Fail(400, "response without Content-Length");
        }
    }
    // Without a Content-Length a request gets 0 and is whole as soon as its head is.
    m_bodyLength = length;
    return Result::Message;
}
