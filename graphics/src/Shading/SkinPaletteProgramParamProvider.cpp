/*
 * Uploads the renderer's current matrix palette as a matrix array; length and data are read
 * together, so they must describe the same palette.
 */
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void SkinPaletteProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4Array(index, renderer.getMatrixPaletteLength(), renderer.getMatrixPalette());
}

} // namespace ZylGraphics
