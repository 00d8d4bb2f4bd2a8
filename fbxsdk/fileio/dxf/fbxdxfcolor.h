#pragma once
// AutoCAD colour index (ACI) conversion: nine fixed colours, the hue
// sectors 10..249 with five brightness levels and a pale variant on odd
// indices, and the greys 250..255.

namespace fbxsdk {

// The colour of an index; an index outside 1..255 writes nothing.
void DxfColorFromIndex(int index, double colour[3]);
// The index (1..255) nearest a colour.
int DxfIndexFromColor(const double colour[3]);

// The plug-in information of the DXF reader and writer (".dxf", AC1008).
void* DxfPluginInfo(int request, int index);

}  // namespace fbxsdk
