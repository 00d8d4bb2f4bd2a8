// The FBX 6 reader's characters: "Constraint" records of the "Character"
// sub-type, whose blocks map the character's node ids to its links.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxcharacterio.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsectionreading.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// Its properties, its switches, then the blocks of single links and of
// groups of links.
bool FbxReaderFbx6::ReadCharacter(FbxCharacter& character) {
    ReadPropertyBlock(character);
    FbxReadCharacterDefinition(
        *mFbx, character, false, [&](int id) { ReadCharacterLink(character, id); },
        [&](int group) { ReadCharacterLinkGroup(character, group); });
    return true;
}

bool FbxReaderFbx6::ReadCharacterLinkGroup(FbxCharacter& character, int group) {
    FbxReadCharacterLinkGroup(*mFbx, character, group, [&](int id) { ReadCharacterLink(character, id); });
    return true;
}

// A node id the character has no link for reads nothing.
bool FbxReaderFbx6::ReadCharacterLink(FbxCharacter& character, int id) {
    if (FbxCharacterLink* link = FbxReadCharacterLinkOffsets(*mFbx, character, id))
        ReadCharacterLinkRotationSpace(*link);
    return true;
}

bool FbxReaderFbx6::ReadCharacterLinkRotationSpace(FbxCharacterLink& link) {
    FbxReadCharacterRotationSpace(*mFbx, link);
    return true;
}

}  // namespace fbxsdk
