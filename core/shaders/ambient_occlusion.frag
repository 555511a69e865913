#version 330 core
// Ambient occlusion from the height in the red channel: brightest at the
// mean, falling to 0 at range away from it, lifted by 1 - strength.
uniform sampler2D tHeight;
uniform float invert;
uniform float range;
uniform float strength;
uniform float mean;
in vec2 vUv;
out vec4 fw_FragColor;

void main() {
  vec4 texel = texture(tHeight, vUv);
  float g = (range - abs(texel.r - mean)) / range;
  g = g > 0.0 ? sqrt(g) : 0.0;
  float c = g + (1.0 - g) * (1.0 - strength);
  if (invert > 0.5) c = 1.0 - c;
  fw_FragColor = vec4(c, c, c, texel.a);
}
