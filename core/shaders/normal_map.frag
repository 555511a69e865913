#version 330 core
// Tangent-space normals from the red channel as a height field, with a
// Sobel (type 0) or Scharr (type 1) gradient. Neighbours wrap around the
// edges so the map tiles. In texture space s + sx is the texel to the right
// and t - sy the texel below in the image (textures hold it bottom row
// first).
uniform sampler2D tHeightMap;
uniform float dz;
uniform int type;
uniform float invertR;
uniform float invertG;
uniform float invertH;
uniform int heightOffset;
in vec2 vUv;
in vec2 fw_step;
out vec4 fw_FragColor;

float wrap(float c) {
  if (c < 0.0) c += 1.0;
  if (c >= 1.0) c -= 1.0;
  return c;
}

float heightAt(float s, float t) {
  return abs(texture(tHeightMap, vec2(wrap(s), wrap(t))).r);
}

void main() {
  float sx = -fw_step.x;
  float sy = -fw_step.y;
  float s = vUv.x;
  float t = vUv.y;
  float tl = heightAt(s + sx, t - sy);
  float l = heightAt(s + sx, t);
  float bl = heightAt(s + sx, t + sy);
  float tp = heightAt(s, t - sy);
  float bt = heightAt(s, t + sy);
  float tr = heightAt(s - sx, t - sy);
  float r = heightAt(s - sx, t);
  float br = heightAt(s - sx, t + sy);

  float dx;
  float dy;
  if (type == 0) {
    dx = tl + 2.0 * l + bl - tr - 2.0 * r - br;
    dy = tl + 2.0 * tp + tr - bl - 2.0 * bt - br;
  } else {
    dx = 3.0 * tl + 10.0 * l + 3.0 * bl - 3.0 * tr - 10.0 * r - 3.0 * br;
    dy = 3.0 * tl + 10.0 * tp + 3.0 * tr - 3.0 * bl - 10.0 * bt - 3.0 * br;
  }

  vec3 n = normalize(vec3(dx * invertR * invertH * 255.0, dy * invertG * invertH * 255.0, dz));
  float a = texture(tHeightMap, vUv).a;
  if (heightOffset == 0) {
    fw_FragColor = vec4(n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, n.z, a);
  } else {
    fw_FragColor = vec4(n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, n.z * 0.5 + 0.5, a);
  }
}
