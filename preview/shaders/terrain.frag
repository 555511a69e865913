#version 330 core
// The terrain patch: one baked intensity per tile, with ambient occlusion
// and relief from the game's "_N" texture on the flat ground.

in vec2 vUv;
in vec3 vWpos;

uniform sampler2D uTex;
uniform sampler2D uNrm;
uniform vec3 uLight;
uniform float uBakedI;
uniform float uAmbFloor;
uniform float uNrmStrength;

out vec4 fragColor;

vec3 ramp(vec3 texel, float i) {
  return i <= 1.0 ? texel * i : mix(texel, vec3(1.0), clamp(i - 1.0, 0.0, 1.0));
}

void main() {
  vec2 st = vec2(vUv.x, 1.0 - vUv.y);
  vec4 tex = texture(uTex, st);
  vec2 px = dFdx(vWpos.xz);
  vec2 py = dFdy(vWpos.xz);
  vec2 u1 = dFdx(vUv);
  vec2 u2 = dFdy(vUv);
  vec4 nrm = vec4(0.5, 0.5, 1.0, 1.0);
  if (uNrmStrength > 0.0) nrm = texture(uNrm, st);

  float i = uBakedI;
  float det = u1.x * u2.y - u2.x * u1.y;
  if (uNrmStrength > 0.0 && abs(det) > 1e-12) {
    // World XZ change per unit of u and of v.
    float r = 1.0 / det;
    vec2 T2 = (px * u2.y - py * u1.y) * r;
    vec2 B2 = (-px * u2.x + py * u1.x) * r;
    vec3 Tw = normalize(vec3(T2.x, 0.0, T2.y));
    vec3 Bw = normalize(vec3(B2.x, 0.0, B2.y));
    vec3 Nw = vec3(0.0, 1.0, 0.0);

    float x = nrm.r * 2.0 - 1.0;
    float y = nrm.g * 2.0 - 1.0;
    float z = sqrt(clamp(1.0 - x * x - y * y, 0.0, 1.0));
    float ao = nrm.b;
    if (z > 0.0) {
      i = max(0.0, i - uAmbFloor * (1.0 - ao));
    } else {
      x = 0.0;  // an unpainted texel gives no relief
      y = 0.0;
      z = 1.0;
    }

    x *= uNrmStrength;
    y *= uNrmStrength;
    vec3 Nb = normalize(x * Tw + y * Bw + z * Nw);
    vec3 Lw = normalize(uLight);
    float iFlat = i;
    i = max(0.0, i + clamp(-dot(Nb, Lw), 0.0, 1.0) - clamp(-dot(Nw, Lw), 0.0, 1.0));
    i = min(i, max(iFlat, 1.0));
  }

  fragColor = vec4(ramp(tex.rgb, i), 1.0);
}
