#version 330 core
// Displacement: the colour's contrast changed about mid-grey, optionally
// inverted; alpha unchanged.
uniform sampler2D tHeight;
uniform float invert;
uniform float contrast;
in vec2 vUv;
out vec4 fw_FragColor;

void main() {
  vec4 texel = texture(tHeight, vUv);
  float factor = (contrast + 1.0) / (1.0 - contrast);
  vec3 rgb = factor * (texel.rgb - 0.5) + 0.5;
  if (invert == 1.0) rgb = 1.0 - rgb;
  fw_FragColor = vec4(rgb, texel.a);
}
