/*
 * Lists each OpenGL entry point the program calls once, as an X-macro, and expands that list into
 * a function-pointer type and a global pointer for each entry. gl_functions.cpp expands the same
 * list to define the pointers as null, to count them and to load them by name, so an entry added
 * here is declared, defined and loaded with no other change. The pointers are shared by the whole
 * process. loadGlFunctions must run before the first gl:: call, or the call goes through a null
 * pointer. Loading from another context overwrites every slot with that context's addresses.
 */
#pragma once

// The process-wide table of the OpenGL entry points that the program uses.
// Every GL call of the program's own code goes through it, written as
// fw::gl::glEnable(...) and so on. The system header supplies only the GL
// types and enum values; it declares no functions here.
#include <GL/glcorearb.h>

#include "core/gl_context.h"

// X(name, return type, parameter list), in loading order.
#define FW_GL_FUNCTIONS(X)                                                                         \
  X(glGetString, const GLubyte*, (GLenum name))                                                    \
  X(glGetStringi, const GLubyte*, (GLenum name, GLuint index))                                     \
  X(glGetFloatv, void, (GLenum pname, GLfloat * data))                                             \
  X(glTexParameterf, void, (GLenum target, GLenum pname, GLfloat param))                           \
  X(glGetError, GLenum, (void))                                                                    \
  X(glGetIntegerv, void, (GLenum pname, GLint * data))                                             \
  X(glViewport, void, (GLint x, GLint y, GLsizei width, GLsizei height))                           \
  X(glClearColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                 \
  X(glClear, void, (GLbitfield mask))                                                              \
  X(glEnable, void, (GLenum cap))                                                                  \
  X(glIsEnabled, GLboolean, (GLenum cap))                                                          \
  X(glDisable, void, (GLenum cap))                                                                 \
  X(glScissor, void, (GLint x, GLint y, GLsizei width, GLsizei height))                            \
  X(glColorMask, void, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha))          \
  X(glCullFace, void, (GLenum mode))                                                               \
  X(glBlendFunc, void, (GLenum sfactor, GLenum dfactor))                                           \
  X(glDepthFunc, void, (GLenum func))                                                              \
  X(glDepthMask, void, (GLboolean flag))                                                           \
  X(glClearDepth, void, (GLdouble depth))                                                          \
  X(glFrontFace, void, (GLenum mode))                                                              \
  X(glGenerateMipmap, void, (GLenum target))                                                       \
  X(glPixelStorei, void, (GLenum pname, GLint param))                                              \
  X(glPolygonMode, void, (GLenum face, GLenum mode))                                               \
  X(glLogicOp, void, (GLenum opcode))                                                              \
  X(glGenSamplers, void, (GLsizei count, GLuint * samplers))                                       \
  X(glDeleteSamplers, void, (GLsizei count, const GLuint* samplers))                               \
  X(glBindSampler, void, (GLuint unit, GLuint sampler))                                            \
  X(glSamplerParameteri, void, (GLuint sampler, GLenum pname, GLint param))                        \
  X(glFinish, void, (void))                                                                        \
  X(glGenTextures, void, (GLsizei n, GLuint * textures))                                           \
  X(glDeleteTextures, void, (GLsizei n, const GLuint* textures))                                   \
  X(glIsTexture, GLboolean, (GLuint texture))                                                      \
  X(glBindTexture, void, (GLenum target, GLuint texture))                                          \
  X(glActiveTexture, void, (GLenum texture))                                                       \
  X(glTexImage2D, void,                                                                            \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,              \
     GLint border, GLenum format, GLenum type, const void* pixels))                                \
  X(glTexSubImage2D, void,                                                                         \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,      \
     GLenum format, GLenum type, const void* pixels))                                              \
  X(glTexParameteri, void, (GLenum target, GLenum pname, GLint param))                             \
  X(glGenFramebuffers, void, (GLsizei n, GLuint * framebuffers))                                   \
  X(glDeleteFramebuffers, void, (GLsizei n, const GLuint* framebuffers))                           \
  X(glIsFramebuffer, GLboolean, (GLuint framebuffer))                                              \
  X(glBindFramebuffer, void, (GLenum target, GLuint framebuffer))                                  \
  X(glFramebufferTexture2D, void,                                                                  \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))             \
  X(glCheckFramebufferStatus, GLenum, (GLenum target))                                             \
  X(glBlitFramebuffer, void,                                                                       \
    (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,    \
     GLint dstY1, GLbitfield mask, GLenum filter))                                                 \
  X(glReadPixels, void,                                                                            \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels))   \
  X(glCreateShader, GLuint, (GLenum type))                                                         \
  X(glDeleteShader, void, (GLuint shader))                                                         \
  X(glShaderSource, void,                                                                          \
    (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))              \
  X(glCompileShader, void, (GLuint shader))                                                        \
  X(glGetShaderiv, void, (GLuint shader, GLenum pname, GLint * params))                            \
  X(glGetShaderInfoLog, void,                                                                      \
    (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                          \
  X(glCreateProgram, GLuint, (void))                                                               \
  X(glDeleteProgram, void, (GLuint program))                                                       \
  X(glAttachShader, void, (GLuint program, GLuint shader))                                         \
  X(glBindAttribLocation, void, (GLuint program, GLuint index, const GLchar* name))                \
  X(glLinkProgram, void, (GLuint program))                                                         \
  X(glGetProgramiv, void, (GLuint program, GLenum pname, GLint * params))                          \
  X(glGetProgramInfoLog, void,                                                                     \
    (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                         \
  X(glUseProgram, void, (GLuint program))                                                          \
  X(glGetUniformLocation, GLint, (GLuint program, const GLchar* name))                             \
  X(glGetActiveUniform, void,                                                                      \
    (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, \
     GLchar * name))                                                                               \
  X(glUniform1i, void, (GLint location, GLint v0))                                                 \
  X(glUniform1f, void, (GLint location, GLfloat v0))                                               \
  X(glUniform3f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                       \
  X(glUniformMatrix4fv, void,                                                                      \
    (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))                    \
  X(glGenVertexArrays, void, (GLsizei n, GLuint * arrays))                                         \
  X(glDeleteVertexArrays, void, (GLsizei n, const GLuint* arrays))                                 \
  X(glBindVertexArray, void, (GLuint array))                                                       \
  X(glGenBuffers, void, (GLsizei n, GLuint * buffers))                                             \
  X(glDeleteBuffers, void, (GLsizei n, const GLuint* buffers))                                     \
  X(glBindBuffer, void, (GLenum target, GLuint buffer))                                            \
  X(glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))          \
  X(glEnableVertexAttribArray, void, (GLuint index))                                               \
  X(glVertexAttribPointer, void,                                                                   \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                  \
     const void* pointer))                                                                         \
  X(glDrawArrays, void, (GLenum mode, GLint first, GLsizei count))

namespace fw {
namespace gl {

// Each entry becomes a pointer type named after the function with Proc appended, and an extern
// variable of that type with the function's own name. For X(glClear, void, (GLbitfield mask)) this
// expands to using glClearProc = void(APIENTRY*)(GLbitfield mask); extern glClearProc glClear;,
// and the parameter list keeps the parentheses it has in the entry. APIENTRY is the
// calling-convention macro of the GL headers, and the pointer type must carry it to match the
// functions the context returns.
#define FW_GL_DECLARE(name, ret, params)    \
  using name##Proc = ret(APIENTRY*) params; \
  extern name##Proc name;
// Inside fw::gl the names cannot clash with global prototypes that another GL header might
// declare, so callers must qualify them. kFunctionCount is built from the same list as 0 +1 +1
// ..., with one +1 per entry, so three entries would give 3.
FW_GL_FUNCTIONS(FW_GL_DECLARE)
#undef FW_GL_DECLARE

// The number of entry points in the table.
extern const int kFunctionCount;

}  // namespace gl

// Makes the context current and loads every entry point of the table in
// order. The first missing one throws std::runtime_error
// "OpenGL function unavailable: <name>"; the entries before it stay loaded.
// Loading again from the same context is harmless.
void loadGlFunctions(GLContext& context);

}  // namespace fw
