#version 330 core
// Full-screen pass; the t coordinate is mirrored when flipY is above 0.
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
uniform float flipY;
in vec3 position;
in vec2 uv;
out vec2 vUv;

void main() {
  vUv = vec2(uv.x, flipY > 0.0 ? 1.0 - uv.y : uv.y);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
