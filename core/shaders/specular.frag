#version 330 core
// Specular strength from the height in the red channel: highest at the
// mean, with a hard (0), linear (1) or square-root (2) fall-off.
uniform sampler2D tHeight;
uniform int invert;
uniform int falloff;
uniform float range;
uniform float strength;
uniform float mean;
in vec2 vUv;
out vec4 fw_FragColor;

void main() {
  vec4 texel = texture(tHeight, vUv);
  float g = (range - abs(texel.r - mean)) / range;
  if (falloff == 0) {
    g = g > 0.0 ? 1.0 : 0.0;
  } else if (falloff == 2) {
    g = g > 0.0 ? sqrt(g) : 0.0;
  } else {
    g = g > 0.0 ? g : 0.0;
  }
  float c = g * strength;
  if (invert == 1) c = 1.0 - c;
  fw_FragColor = vec4(c, c, c, texel.a);
}
