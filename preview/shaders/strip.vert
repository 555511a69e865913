#version 330 core
// Suspension strips: ribbons already turned towards the eye on the CPU.

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;

uniform mat4 uViewProj;

out vec2 vUv;

void main() {
  gl_Position = uViewProj * vec4(position, 1.0);
  vUv = uv;
}
