#version 330 core
// Suspension strips, lit by the ambient level alone. Texels below half
// alpha draw black; nothing is discarded.

in vec2 vUv;

uniform sampler2D uTex;
uniform float uAmbient;

out vec4 fragColor;

void main() {
  vec4 tex = texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  vec3 rgb = tex.a < 0.5 ? vec3(0.0) : tex.rgb;
  // The ambient level quantised to 8 bits, as the game keeps it.
  float light = min(floor(floor(uAmbient * 4096.0) / 16.0), 255.0) / 255.0;
  fragColor = vec4(rgb * light, 1.0);
}
