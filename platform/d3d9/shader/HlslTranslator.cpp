#include "HlslTranslator.h"

namespace ZylHlsl {

const ConstantDesc* TranslatedShader::findConstant(const std::string& name) const {
  for (const ConstantDesc& c : constants)
    if (c.name == name) return &c;
  return nullptr;
}

TranslateResult translate(const std::string& source, const TranslateOptions& options) {
  TranslateResult result;
  result.errors = "HLSL translation is not available yet";
  return result;
}

int attributeLocation(VertexUsage usage, unsigned usageIndex) { return -1; }
int varyingLocation(const std::string& semantic, unsigned semanticIndex) { return -1; }

}  // namespace ZylHlsl
