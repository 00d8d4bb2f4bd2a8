#pragma once
// Thumbnails in FBX files: the "Thumbnail" block of a scene information
// record (and of a take), holding "Version", "Format", "Size",
// "ImageEncoding" and "ImageData" (one value per image byte), then the
// thumbnail's own properties.
#include <functional>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// Reads the "Thumbnail" field of the current block into a thumbnail made in
// the scene; properties(thumbnail) reads the rest of its block. Null when
// there is none, or when its size is not one of 64, 128 and -1 or its image
// encoding is not raw bytes (the thumbnail made is destroyed again).
FbxThumbnail* FbxReadThumbnailRecord(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties);
// "ImageData" of the current block into the thumbnail's image: exactly its
// byte size is filled, missing values give 0 and surplus values are passed
// over. False when the field is absent.
bool FbxReadThumbnailImage(FbxIO& io, FbxThumbnail& thumbnail);

// The fields of a "Thumbnail" object record (the block entered): the format,
// then the size, then the image when the size is set. False when the record
// has no size.
bool FbxReadThumbnailObjectContent(FbxIO& io, FbxThumbnail& thumbnail);

// True when the thumbnail references another thumbnail with the same data
// format, size and image bytes (over this one's byte count): an object
// record of it need not repeat the image.
bool FbxThumbnailRepeatsReference(const FbxThumbnail& thumbnail);

// "Format", "Size", "ImageEncoding" and "ImageData" of a thumbnail with a
// size; with `image_data` given, that writes the "ImageData" field (handed
// the image bytes and their count).
void FbxWriteThumbnailFields(FbxIOBinaryWriter& w, const FbxThumbnail& thumbnail, bool byte_array,
                             const std::function<void(const unsigned char*, int)>& image_data = nullptr);
// Writes the "Thumbnail" block (nothing for a null thumbnail or one without
// a size). The FBX 7 layouts store the image as one byte array, the older
// ones as one int value per byte; properties() writes the block's
// properties.
void FbxWriteThumbnailRecord(FbxIOBinaryWriter& w, const FbxThumbnail* thumbnail, bool byte_array,
                             const std::function<void()>& properties);

}  // namespace fbxsdk
