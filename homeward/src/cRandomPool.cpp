/*
 * Hands out random bytes from a block fetched ahead, and passes requests larger than a block
 * straight to the crypto service.
 */
#include "cRandomPool.h"

#include "secureio/ICryptClient.h"

bool cRandomPool::Take(cryptClient::ICryptClient* crypt, unsigned short count, fwk::cData& out) {
    if (crypt == nullptr) {
        return false;
    }
    if (count > kFetchBytes) {
        return crypt->GetRandomNumberSync(out, count) && out.Size() == count;
    }
    // With 12 bytes left and 32 wanted, the 12 are dropped; a failed fetch leaves the pool as it
    // was.
    if (m_bytes.Size() - m_next < count) {
        fwk::cData fresh;
        if (!crypt->GetRandomNumberSync(fresh, kFetchBytes) || fresh.Size() != kFetchBytes) {
            return false;
        }
        m_bytes = fresh;
        m_next = 0;
    }
    out.Assign(m_bytes.Data() + m_next, count);
    m_next += count;
    return true;
}
