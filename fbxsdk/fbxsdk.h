#pragma once
// The FBX SDK: the core object model, the I/O framework with its field layer
// and the scene graph.
#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbxbase64.h"
#include "fbxsdk/fileio/fbxmessage.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtransform.h"
