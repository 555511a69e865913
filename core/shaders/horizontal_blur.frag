#version 330 core
// Nine-tap horizontal pass: a blur when the step is 0 or below, an unsharp-mask
// sharpen when it is above 0. Taps wrap around the edges; all four channels
// go through.
uniform sampler2D tDiffuse;
uniform float h;
in vec2 vUv;
out vec4 fw_FragColor;

const float weights[9] =
    float[9](0.051, 0.0918, 0.12245, 0.1531, 0.1633, 0.1531, 0.12245, 0.0918, 0.051);

float wrap(float c) {
  if (c < 0.0) c += 1.0;
  if (c >= 1.0) c -= 1.0;
  return c;
}

void main() {
  vec4 sum = vec4(0.0);
  vec4 centre = vec4(0.0);
  for (int k = -4; k <= 4; ++k) {
    vec4 tap = texture(tDiffuse, vec2(wrap(vUv.x + float(k) * h), vUv.y));
    sum += tap * weights[k + 4];
    if (k == 0) centre = tap;
  }
  fw_FragColor = h > 0.0 ? 2.0 * centre - sum : sum;
}
