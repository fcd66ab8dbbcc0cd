#pragma once

namespace fwk {

// One reference on a reference-counted object, for a holder that keeps an object it
// was lent (a stub keeping a channel, a client keeping a context): Set takes a
// reference on the new object before it gives back the one it held, and the
// reference is given back when the holder ends.
template <typename T> class cRef {
public:
    cRef() = default;
    ~cRef() { Reset(); }
    cRef(const cRef&) = delete;
    cRef& operator=(const cRef&) = delete;

    void Set(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        T* held = m_object;
        m_object = object;
        if (held != nullptr) {
            held->Release();
        }
    }
    void Reset() { Set(nullptr); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace fwk
