#version 330 core
// Full-screen pass that also hands the fragment stage one texel's step,
// negated: (-1 / width, -1 / height).
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
uniform vec3 dimensions;
in vec3 position;
in vec2 uv;
out vec2 vUv;
out vec2 fw_step;

void main() {
  vUv = uv;
  fw_step = vec2(-1.0 / dimensions.x, -1.0 / dimensions.y);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
