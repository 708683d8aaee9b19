/*
 * Keeps one list of OpenGL functions and expands it into extern pointer declarations;
 * GLFunctions.cpp expands the same list into definitions and lookup code. A caller runs load with
 * a function that maps a name to an address, then calls the pointers in ZylD3D9::GL like ordinary
 * functions. Until then they are null, and calling one crashes, so load has to come before other
 * use of them. On Windows wglGetProcAddress needs a current context and returns null for old
 * functions such as glClear, so the lookup given to load must cover those another way.
 */
#pragma once
// The OpenGL 4.5 core entry points this layer calls, loaded at run time.

#include <GL/glcorearb.h>

#ifndef GL_TEXTURE_MAX_ANISOTROPY
// Anisotropic filtering is not part of core OpenGL 4.5, so a core header can lack these names; the
// guard avoids redefining them where the header has them. The value is the one the EXT extension
// uses, so it works on a 4.5 driver that offers that extension.
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
// A limit to query, for example with glGetFloatv, whereas the name above is a parameter to set on
// a texture or sampler. It sits under the first name's guard, so a header that has one is taken to
// have both.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// S3TC compression is an extension, so its enums may be absent from the core header. Texels are
// stored in 4x4 blocks, 8 bytes each for DXT1, so a 256x256 level takes 64 * 64 * 8 = 32768 bytes.
// This is the RGBA variant, whose blocks can mark texels as transparent; the RGB variant would
// show those as opaque.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
// DXT3 uses 16 bytes a block, twice DXT1, so the same 256x256 level takes 65536 bytes. Each texel
// has its own 4-bit alpha.
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
// Has the same block size as DXT3 but interpolates alpha between two endpoints, so mixing up the
// two formats passes any size check and still gives wrong alpha. A level smaller than 4x4 fills a
// whole block: 2x2 texels take 16 bytes.
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

// An entry is a pointer type and a function name, and X is whichever macro the caller passes.
// X(PFNGLCLEARPROC, glClear) becomes an extern declaration, a definition set to nullptr and a
// lookup of the string "glClear", so the three cannot drift apart. The name must match the OpenGL
// spelling because it doubles as the lookup string, and the type must fit it, since load casts
// without checking. Adding an entry makes that function mandatory: one failed lookup makes load
// return false.
#define ZYL_GL_FUNCTIONS(X)                                                            \
  X(PFNGLGETSTRINGPROC, glGetString)                                                   \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                                 \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                               \
  X(PFNGLGETFLOATVPROC, glGetFloatv)                                                   \
  X(PFNGLGETERRORPROC, glGetError)                                                     \
  X(PFNGLENABLEPROC, glEnable)                                                         \
  X(PFNGLDISABLEPROC, glDisable)                                                       \
  X(PFNGLVIEWPORTPROC, glViewport)                                                     \
  X(PFNGLSCISSORPROC, glScissor)                                                       \
  X(PFNGLDEPTHRANGEFPROC, glDepthRangef)                                               \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                                 \
  X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                                               \
  X(PFNGLCLEARSTENCILPROC, glClearStencil)                                             \
  X(PFNGLCLEARPROC, glClear)                                                           \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                   \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                   \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                               \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                   \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                           \
  X(PFNGLCULLFACEPROC, glCullFace)                                                     \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                   \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                               \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                           \
  X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                               \
  X(PFNGLSTENCILOPPROC, glStencilOp)                                                   \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                               \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                               \
  X(PFNGLFINISHPROC, glFinish)                                                         \
  X(PFNGLFLUSHPROC, glFlush)                                                           \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                         \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                         \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                                     \
  X(PFNGLTEXTURESTORAGE3DPROC, glTextureStorage3D)                                     \
  X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                                   \
  X(PFNGLTEXTURESUBIMAGE3DPROC, glTextureSubImage3D)                                   \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, glCompressedTextureSubImage2D)               \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, glCompressedTextureSubImage3D)               \
  X(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri)                                   \
  X(PFNGLTEXTUREPARAMETERIVPROC, glTextureParameteriv)                                 \
  X(PFNGLGENERATETEXTUREMIPMAPPROC, glGenerateTextureMipmap)                           \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                                       \
  X(PFNGLGETTEXTURESUBIMAGEPROC, glGetTextureSubImage)                                 \
  X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, glGetCompressedTextureSubImage)             \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                           \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                           \
  X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData)                                       \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                                 \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData)                                 \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                 \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                 \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)                       \
  X(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, glNamedFramebufferTextureLayer)             \
  X(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer)             \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers)               \
  X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer)                 \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)               \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                       \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer)                             \
  X(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers)                               \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                               \
  X(PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC, glNamedRenderbufferStorageMultisample) \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                                 \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                 \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                       \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)                       \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)                       \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)                     \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer)                       \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, glVertexArrayBindingDivisor)                   \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer)                     \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                               \
  X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                       \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                             \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                             \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                           \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                               \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                     \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                             \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                           \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                             \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                               \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                             \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                   \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                           \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                 \
  X(PFNGLCREATESHADERPROGRAMVPROC, glCreateShaderProgramv)                             \
  X(PFNGLCREATEPROGRAMPIPELINESPROC, glCreateProgramPipelines)                         \
  X(PFNGLDELETEPROGRAMPIPELINESPROC, glDeleteProgramPipelines)                         \
  X(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline)                               \
  X(PFNGLUSEPROGRAMSTAGESPROC, glUseProgramStages)                                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                 \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                             \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                               \
  X(PFNGLPROGRAMUNIFORM4FPROC, glProgramUniform4f)                                     \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                     \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                   \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                         \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                         \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                   \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                                   \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                                 \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                               \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                 \
  X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex)       \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)

namespace ZylD3D9::GL {
// Being extern, the pointers form one set shared by the source files that include this header. The
// namespace keeps them apart from global OpenGL symbols of the same names. The helper macro is
// undefined straight after use so that it does not leak into including files.
#define ZYL_GL_DECLARE(type, name) extern type name;
ZYL_GL_FUNCTIONS(ZYL_GL_DECLARE)
#undef ZYL_GL_DECLARE

// Loads every entry point through getProcAddress; false when one is missing.
bool load(void* (*getProcAddress)(const char*));
// True only after a load call that found the whole list. After a partial load it stays false
// although the pointers that were found are already set, so false does not mean they are all null.
// Once it is true, further load calls return at once and ignore the lookup function they are
// given.
bool isLoaded();
}  // namespace ZylD3D9::GL
