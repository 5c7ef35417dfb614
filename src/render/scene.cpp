// The scene record and the block preview's GraphicBlock; see scene.h.
#include "render/scene.h"

SceneRecord Scene;
GraphicBlock SpecialObjectGraphicBlock;
GraphicBlock HeldPreviewGraphicBlock;
