#version 330 core
// The flat terrain patch.

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;

uniform mat4 uViewProj;

out vec2 vUv;
out vec3 vWpos;

void main() {
  gl_Position = uViewProj * vec4(position, 1.0);
  vUv = uv;
  vWpos = position;
}
