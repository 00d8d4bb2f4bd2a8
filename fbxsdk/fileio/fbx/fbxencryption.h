#pragma once
// Password-protected binary FBX files. The header record stays readable and
// names the protection ("EncryptionType") with a random salt
// ("EncryptionSalt") and a check of the key ("EncryptionCheck": the cipher's
// block of zeros); everything after it is encrypted with Twofish under a key
// derived from the caller's password (PBKDF2 with HMAC-SHA-256). The password
// is never stored, and no key is built in.
//
// Protection 2 (what files are written with) lays the encrypted part out in
// the 16-byte blocks of the cipher file layer (FbxCipherFileLayer), starting
// right after the header record, the last block padded with zeros.
// Protection 1 (files of earlier versions of this SDK, still read) encrypts
// it in counter mode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbxsdk {

class FbxStatus;

struct FbxFileProtection {
    int type = 2;  // "EncryptionType": 1 counter mode, 2 cipher file layer
    uint8_t salt[16] = {};
    uint8_t key[16] = {};
    uint8_t check[16] = {};
};

// A new protection for a password: a fresh salt from the system's random
// source, the key and its check. False when no random bytes could be had.
bool FbxMakeFileProtection(const std::string& password, FbxFileProtection& out);
// The key of a password for the salt of a file, and whether it matches the
// file's check.
bool FbxOpenFileProtection(const std::string& password, const uint8_t salt[16], const uint8_t check[16],
                           FbxFileProtection& out);

// Encrypts or decrypts every byte of a binary FBX file after its first
// top-level record, as the protection's type lays them out (decrypting
// protection 2 leaves the zeros of the last block's padding). False when the
// bytes are not a binary FBX file with a first record inside them, or when
// the header end the writer marked (`header_end`, 0 for none) is not where
// that record ends.
bool FbxEncryptFileBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection, uint64_t header_end = 0);
bool FbxDecryptFileBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection);

// The protection fields of a binary FBX file's header record: true with the
// salt, check (and the protection's type) when it names protection 1 or 2;
// false for files without one (or that are not binary FBX files).
bool FbxReadFileProtection(const uint8_t* data, size_t size, uint8_t salt[16], uint8_t check[16], int* type = nullptr);

// A protected file (by its path, or bytes held in memory with a null path)
// decrypted with the password: 1 when it was protected, its decrypted bytes
// in `out`; 0 for a file that is not (`out` empty); -1 with the status set
// for a wrong password, a damaged file (its CRC trailer) or one that cannot
// be read.
int FbxUnprotectFile(const char* path, const void* data, size_t size, const std::string& password,
                     std::vector<uint8_t>& out, FbxStatus& status);

// The SHA-256 digest and PBKDF2-HMAC-SHA-256 behind the key (exposed for
// their published test vectors).
void FbxSha256(const uint8_t* data, size_t size, uint8_t out[32]);
void FbxPbkdf2Sha256(const std::string& password, const uint8_t* salt, size_t salt_size, int rounds, uint8_t* out,
                     size_t out_size);

}  // namespace fbxsdk
