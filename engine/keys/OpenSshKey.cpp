#include "engine/keys/OpenSshKey.h"

#include "engine/keys/OpkCrypto.h"
#include "engine/keys/Wire.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tarvik {

namespace {

constexpr std::string_view beginLine = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view endLine = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view magic{"openssh-key-v1\0", 15};

// The key's own fields in the order OpenSSH keeps them in its private section.
void writePrivateSection(WireWriter& out, const KeyPair& key) {
    KeyFields f = splitKey(key.algorithm, key.publicBlob, key.privateFields);
    out.string(keyAlgorithmName(key.algorithm));
    switch (key.algorithm) {
    case KeyAlgorithm::ed25519:
    case KeyAlgorithm::ed448: {
        out.string(f.publicFields[0]);
        Bytes both(f.privateFields[0].begin(), f.privateFields[0].end());
        append(both, f.publicFields[0]);
        out.string(both);
        break;
    }
    case KeyAlgorithm::rsa:
        for (ByteView field : {f.publicFields[1], f.publicFields[0], f.privateFields[0], f.privateFields[3],
                               f.privateFields[1], f.privateFields[2]})
            out.string(field);
        break;
    default:
        for (ByteView field : f.publicFields)
            out.string(field);
        out.string(f.privateFields[0]);
        break;
    }
}

// Reads what writePrivateSection wrote, back into the key's two blobs.
bool readPrivateSection(WireReader& in, KeyPair& key, std::string& error) {
    ByteView name;
    if (!in.string(name)) return false;
    auto algorithm = keyAlgorithmNamed(text(name));
    if (!algorithm) {
        error = "unsupported key algorithm " + std::string(text(name));
        return false;
    }
    key.algorithm = *algorithm;
    WireWriter pub, priv;
    pub.string(name);
    std::vector<ByteView> v;
    auto take = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ByteView field;
            if (!in.string(field)) return false;
            v.push_back(field);
        }
        return true;
    };
    switch (key.algorithm) {
    case KeyAlgorithm::ed25519:
    case KeyAlgorithm::ed448: {
        if (!take(2)) return false;
        const size_t seed = key.algorithm == KeyAlgorithm::ed25519 ? 32 : 57;
        if (v[1].size() != seed + v[0].size()) return false;
        pub.string(v[0]);
        priv.string(v[1].first(seed));
        break;
    }
    case KeyAlgorithm::rsa: // n e d iqmp p q
        if (!take(6)) return false;
        pub.string(v[1]), pub.string(v[0]);
        priv.string(v[2]), priv.string(v[4]), priv.string(v[5]), priv.string(v[3]);
        break;
    case KeyAlgorithm::dss:
        if (!take(5)) return false;
        for (int i = 0; i < 4; ++i)
            pub.string(v[size_t(i)]);
        priv.string(v[4]);
        break;
    default:
        if (!take(3)) return false;
        pub.string(v[0]), pub.string(v[1]);
        priv.string(v[2]);
        break;
    }
    key.publicBlob = std::move(pub.bytes());
    key.privateFields = std::move(priv.bytes());
    return true;
}

bool decodeArmour(std::string_view text, Bytes& blob) {
    auto begin = text.find(beginLine);
    auto end = text.find(endLine);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return false;
    SecretString joined;
    for (char c : text.substr(begin + beginLine.size(), end - begin - beginLine.size()))
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') joined += c;
    return base64Decode(joined, blob);
}

OpenSshRead fromOwnFormat(std::string_view armoured, KeyPair& key, std::string& error) {
    Bytes blob;
    if (!decodeArmour(armoured, blob) || blob.size() < magic.size() ||
        text(ByteView(blob).first(magic.size())) != magic) {
        error = "not a readable OpenSSH private key";
        return OpenSshRead::failed;
    }
    WireReader in(ByteView(blob).subspan(magic.size()));
    ByteView cipher, kdf, kdfOptions, publicBlob, section;
    uint32_t count = 0;
    if (!in.string(cipher) || !in.string(kdf) || !in.string(kdfOptions) || !in.u32(count)) {
        error = "the OpenSSH private key is truncated";
        return OpenSshRead::failed;
    }
    if (text(cipher) != "none") return OpenSshRead::needsPassphrase;
    if (count != 1 || !in.string(publicBlob) || !in.string(section)) {
        error = count != 1 ? "the file holds more than one key" : "the OpenSSH private key is truncated";
        return OpenSshRead::failed;
    }
    WireReader priv(section);
    uint32_t check1 = 0, check2 = 0;
    ByteView comment;
    error.clear();
    if (!priv.u32(check1) || !priv.u32(check2) || check1 != check2 || !readPrivateSection(priv, key, error) ||
        !priv.string(comment)) {
        if (error.empty()) error = "the OpenSSH private key is damaged";
        return OpenSshRead::failed;
    }
    key.comment = std::string(text(comment));
    if (!equalInConstantTime(publicBlob, key.publicBlob)) {
        error = "the OpenSSH private key is damaged";
        return OpenSshRead::failed;
    }
    return OpenSshRead::ok;
}

// PEM and PKCS#8 keys, through libcrypto.
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Bytes bnParam(const EVP_PKEY* pkey, const char* name) {
    BIGNUM* bn = nullptr;
    Bytes out;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return out;
    out.resize(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_clear_free(bn);
    return out;
}

Bytes octetParam(const EVP_PKEY* pkey, const char* name) {
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(pkey, name, nullptr, 0, &length) != 1) return {};
    Bytes out(length);
    EVP_PKEY_get_octet_string_param(pkey, name, out.data(), out.size(), &length);
    out.resize(length);
    return out;
}

bool fromPkey(EVP_PKEY* pkey, KeyPair& key, std::string& error) {
    WireWriter pub, priv;
    const int id = EVP_PKEY_get_base_id(pkey);
    if (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) {
        key.algorithm = id == EVP_PKEY_ED25519 ? KeyAlgorithm::ed25519 : KeyAlgorithm::ed448;
        uint8_t raw[64];
        size_t length = sizeof raw;
        pub.string(keyAlgorithmName(key.algorithm));
        if (EVP_PKEY_get_raw_public_key(pkey, raw, &length) != 1) return false;
        pub.string(ByteView(raw, length));
        length = sizeof raw;
        if (EVP_PKEY_get_raw_private_key(pkey, raw, &length) != 1) return false;
        priv.string(ByteView(raw, length));
        wipe(raw, sizeof raw);
    } else if (id == EVP_PKEY_RSA) {
        key.algorithm = KeyAlgorithm::rsa;
        pub.string("ssh-rsa");
        pub.mpintFromMagnitude(bnParam(pkey, OSSL_PKEY_PARAM_RSA_E));
        pub.mpintFromMagnitude(bnParam(pkey, OSSL_PKEY_PARAM_RSA_N));
        for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                                 OSSL_PKEY_PARAM_RSA_COEFFICIENT1})
            priv.mpintFromMagnitude(bnParam(pkey, name));
    } else if (id == EVP_PKEY_DSA) {
        key.algorithm = KeyAlgorithm::dss;
        pub.string("ssh-dss");
        for (const char* name : {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                 OSSL_PKEY_PARAM_PUB_KEY})
            pub.mpintFromMagnitude(bnParam(pkey, name));
        priv.mpintFromMagnitude(bnParam(pkey, OSSL_PKEY_PARAM_PRIV_KEY));
    } else if (id == EVP_PKEY_EC) {
        char group[64] = {};
        size_t length = 0;
        EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length);
        const std::string_view curve(group);
        const char* sshCurve = curve == "prime256v1" || curve == "P-256"   ? "nistp256"
                               : curve == "secp384r1" || curve == "P-384" ? "nistp384"
                               : curve == "secp521r1" || curve == "P-521" ? "nistp521"
                                                                          : nullptr;
        if (!sshCurve) {
            error = "unsupported elliptic curve " + std::string(curve);
            return false;
        }
        key.algorithm = *keyAlgorithmNamed(std::string("ecdsa-sha2-") + sshCurve);
        pub.string(keyAlgorithmName(key.algorithm));
        pub.string(sshCurve);
        pub.string(octetParam(pkey, OSSL_PKEY_PARAM_PUB_KEY));
        priv.mpintFromMagnitude(bnParam(pkey, OSSL_PKEY_PARAM_PRIV_KEY));
    } else {
        error = "unsupported key type";
        return false;
    }
    key.publicBlob = std::move(pub.bytes());
    key.privateFields = std::move(priv.bytes());
    return true;
}

OpenSshRead fromPem(std::string_view text, const SecretString* passphrase, KeyPair& key, std::string& error) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    // An empty passphrase makes libcrypto fail on encrypted keys instead of asking on its own.
    static char none[] = "";
    void* pass = passphrase ? const_cast<char*>(passphrase->c_str()) : none;
    Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pass), EVP_PKEY_free);
    ERR_clear_error();
    if (!pkey) {
        if (text.find("ENCRYPTED") != std::string_view::npos) {
            if (!passphrase) return OpenSshRead::needsPassphrase;
            error = "wrong passphrase";
        } else {
            error = "not a readable private key";
        }
        return OpenSshRead::failed;
    }
    key.comment.clear();
    if (!fromPkey(pkey.get(), key, error)) {
        if (error.empty()) error = "cannot read the key's fields";
        return OpenSshRead::failed;
    }
    return OpenSshRead::ok;
}

} // namespace

SecretString toOpenSshText(const KeyPair& key) {
    WireWriter section;
    const Bytes check = randomBytes(4);
    section.raw(check);
    section.raw(check);
    writePrivateSection(section, key);
    section.string(key.comment);
    for (uint8_t pad = 1; section.bytes().size() % 8; ++pad)
        section.bytes().push_back(pad);

    WireWriter blob;
    blob.raw(view(magic));
    blob.string("none");
    blob.string("none");
    blob.string("");
    blob.u32(1);
    blob.string(key.publicBlob);
    blob.string(section.bytes());

    std::string encoded = base64Encode(blob.bytes());
    SecretString out(beginLine);
    out += '\n';
    for (size_t i = 0; i < encoded.size(); i += 70) {
        out.append(encoded, i, 70);
        out += '\n';
    }
    out += endLine;
    out += '\n';
    wipe(encoded.data(), encoded.size());
    return out;
}

OpenSshRead fromOpenSshText(std::string_view text, const SecretString* passphrase, KeyPair& key,
                            std::string& error) {
    if (text.find(beginLine) != std::string_view::npos) return fromOwnFormat(text, key, error);
    return fromPem(text, passphrase, key, error);
}

bool isEncryptedOpenSshText(std::string_view text) {
    KeyPair ignored;
    std::string error;
    return text.find(beginLine) != std::string_view::npos &&
           fromOwnFormat(text, ignored, error) == OpenSshRead::needsPassphrase;
}

} // namespace tarvik
