#include "CipherStream.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace ssr {

Encryptor::Encryptor(const CipherMethod &method, std::span<const std::uint8_t> key)
    : m_iv(method.ivLength)
{
    if (RAND_bytes(m_iv.data(), static_cast<int>(m_iv.size())) != 1)
        throw std::runtime_error("no random bytes for the IV");
    m_cipher = StreamCipher::create(method, key, m_iv, true);
}

std::span<std::uint8_t> Encryptor::encrypt(std::span<std::uint8_t> data)
{
    m_cipher->update(data.data(), data.data(), data.size());
    if (m_ivSent) {
        if (!m_first.empty())
            std::vector<std::uint8_t>().swap(m_first);
        return data;
    }
    m_ivSent = true;
    m_first.reserve(m_iv.size() + data.size());
    m_first.assign(m_iv.begin(), m_iv.end());
    m_first.insert(m_first.end(), data.begin(), data.end());
    return m_first;
}

Decryptor::Decryptor(const CipherMethod &method, std::span<const std::uint8_t> key)
    : m_method(method), m_key(key.begin(), key.end())
{
    m_iv.reserve(method.ivLength);
}

std::span<std::uint8_t> Decryptor::decrypt(std::span<std::uint8_t> data)
{
    if (!m_cipher) {
        const std::size_t take = std::min(m_method.ivLength - m_iv.size(), data.size());
        m_iv.insert(m_iv.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        data = data.subspan(take);
        if (m_iv.size() < m_method.ivLength)
            return {};
        m_cipher = StreamCipher::create(m_method, m_key, m_iv, false);
    }
    m_cipher->update(data.data(), data.data(), data.size());
    return data;
}

} // namespace ssr
