#pragma once

#include "accessio/accessio.h"

#include "fwk/ISerialize.h"
#include "fwk/cHelper.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <string>

// The shapes the access service's payloads share. Each payload class derives from one
// of these with itself as `Derived`, which gives the type name (sTypeName) and, where
// the shape asks for one, the text-form details. Every byte form is a version header
// (1), then the fields; a reader given another version traces it and changes nothing.
namespace accessIO {

namespace form {
// Reads a payload's version header; a version other than 1 (low 8 bits) is traced
// as "<typeName>::Deserialize invalid version <n>" from the caller's line and refused.
bool ReadVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer,
                 const std::string& typeName, const char* file, int line);
} // namespace form

// The payloads' text forms begin alike: "SI" gives `shortLabel`, any other format
// "typeinfo=", the factory's text for the object and `longSeparator`.
std::string PayloadLabel(const fwk::ISerialize* object, const std::string& format,
                         const std::string& shortLabel, const char* longSeparator);

// Common to all: version 1, the type name, the version check of the readers.
template <typename Derived> class ccAccessPayload : public fwk::ISerialize {
public:
    int Version() const override { return 1; }
    std::string TypeName() const override { return Derived::sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;

protected:
    bool ReadVersion(fwk::cSerializeBuffer& buffer) const {
        return form::ReadVersion(*this, buffer, Derived::sTypeName(), __FILE__, __LINE__);
    }
    // The short label of most payloads: the type name and ": ".
    std::string Label(const std::string& format, const char* longSeparator) const {
        return PayloadLabel(this, format, Derived::sTypeName() + ": ", longSeparator);
    }
};

// The record of every verdict response: whether the service did (or found valid)
// what was asked, and why not. No header of its own.
struct VerdictStructv0 {
    fwk::s_bool responseValue;
    fwk::s_string reason;

    bool Serialize(fwk::cSerializeBuffer& buffer) const {
        return responseValue.Serialize(buffer) && reason.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) {
        return responseValue.Deserialize(buffer) && reason.Deserialize(buffer);
    }
};

// A request naming a role or user: `Derived::kNameLabel` labels the name in its text.
template <typename Derived> class ccNameRequest : public ccAccessPayload<Derived> {
public:
    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        return fwk::s_string(m_name).Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        fwk::s_string name;
        if (!this->ReadVersion(buffer) || !name.Deserialize(buffer)) {
            return false;
        }
        m_name = name;
        return true;
    }
    std::string ToString(const std::string& format) const override {
        return this->Label(format, " ") + Derived::kNameLabel + m_name;
    }

protected:
    std::string m_name;
};

// A payload whose byte form is one record after the header.
template <typename Derived, typename Record>
class ccRecordPayload : public ccAccessPayload<Derived> {
public:
    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        return m_record.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        return this->ReadVersion(buffer) && m_record.Deserialize(buffer);
    }

protected:
    Record m_record;
};

// A request carrying a role or user record.
template <typename Derived, typename Record>
class ccRecordRequest : public ccRecordPayload<Derived, Record> {
public:
    std::string ToString(const std::string& format) const override {
        return this->Label(format, " ") + this->m_record.ToString(format);
    }
};

// A verdict response. `Derived::kBlankBeforeReason` tells whether its text puts a
// blank between the verdict and the reason.
template <typename Derived>
class ccVerdictResponse : public ccRecordPayload<Derived, VerdictStructv0> {
public:
    bool GetResponseValue() const { return this->m_record.responseValue; }
    void SetResponseValue(bool value) { this->m_record.responseValue = value; }
    std::string GetReason() const { return this->m_record.reason; }
    void SetReason(std::string reason) { this->m_record.reason = reason; }

    std::string ToString(const std::string& format) const override {
        return this->Label(format, " ") +
               fwk::FormatString("response-value=%s",
                                 this->m_record.responseValue ? "true" : "false") +
               (Derived::kBlankBeforeReason ? " " : "") +
               fwk::FormatString("reason=%s", this->m_record.reason.c_str());
    }
};

// A request to add or change a role or user on behalf of the requesting user (empty
// when the caller knows none). The byte form writes the requesting user first.
template <typename Derived, typename Record>
class ccAddChangeRequest : public ccAccessPayload<Derived> {
public:
    fwk::s_string GetRequestUser() const { return m_requestUser; }
    void SetRequestUser(const fwk::s_string& requestUser) { m_requestUser = requestUser; }

    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        return m_requestUser.Serialize(buffer) && m_record.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        fwk::s_string requestUser;
        if (!this->ReadVersion(buffer) || !requestUser.Deserialize(buffer)) {
            return false;
        }
        m_requestUser = requestUser;
        return m_record.Deserialize(buffer);
    }
    std::string ToString(const std::string& format) const override {
        return this->Label(format, " ") + "requestUser: " + m_requestUser.str() + " " +
               m_record.ToString(format);
    }

protected:
    Record m_record;
    fwk::s_string m_requestUser;
};

} // namespace accessIO
