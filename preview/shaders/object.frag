#version 330 core
// Props: the texel times the face colour, lit by the vertex intensity, with
// ambient occlusion and relief from the game's "_N" texture.

in vec2 vUv;
in vec2 vIntensity;
in float vAmb;
in vec3 vWpos;
in vec3 vNormal;
in vec3 vColour;
flat in float vNrmFactor;

uniform sampler2D uTex;
uniform sampler2D uNrm;
uniform float uNrmStrength;
uniform int uMode;  // 0 opaque, 1 cutout, 2 blended
uniform vec3 uLight;

out vec4 fragColor;

vec3 safeNormalize(vec3 v) {
  float l2 = dot(v, v);
  return l2 > 1e-12 ? v / sqrt(l2) : vec3(0.0);
}

// Intensity 1 keeps the texel, below darkens, above fades towards white.
vec3 ramp(vec3 texel, float i) {
  return i <= 1.0 ? texel * i : mix(texel, vec3(1.0), clamp(i - 1.0, 0.0, 1.0));
}

void main() {
  float strength = uNrmStrength * vNrmFactor;
  vec2 st = vec2(vUv.x, 1.0 - vUv.y);
  vec4 tex = texture(uTex, st);
  tex.rgb *= vColour;

  // Derivatives and the normal-map fetch come before any discard.
  vec3 p1 = dFdx(vWpos);
  vec3 p2 = dFdy(vWpos);
  vec2 u1 = dFdx(vUv);
  vec2 u2 = dFdy(vUv);
  vec4 nrm = vec4(0.5, 0.5, 1.0, 1.0);
  if (strength > 0.0) nrm = texture(uNrm, st);

  if (uMode == 1 && tex.a - 0.5 < 0.0) discard;

  float i = gl_FrontFacing ? vIntensity.x : vIntensity.y;

  if (strength > 0.0) {
    vec3 Nv = safeNormalize(vNormal);
    vec3 a = cross(p2, Nv);
    vec3 b = cross(Nv, p1);
    vec3 T = a * u1.x + b * u2.x;
    vec3 B = a * u1.y + b * u2.y;
    float tl = max(dot(T, T), dot(B, B));

    float x = nrm.r * 2.0 - 1.0;
    float y = nrm.g * 2.0 - 1.0;
    float z = sqrt(clamp(1.0 - x * x - y * y, 0.0, 1.0));
    float ao = nrm.b;

    if (z > 0.0) i = max(0.0, i - vAmb * (1.0 - ao));
    if (tl > 1e-12 && z > 0.0) {
      float len = sqrt(tl);
      T /= len;
      B /= len;
      x *= strength;
      y *= strength;
      vec3 Nb = normalize(x * T + y * B + z * Nv);
      vec3 Lw = normalize(uLight);
      float iFlat = i;
      i = max(0.0, i + clamp(-dot(Nb, Lw), 0.0, 1.0) - clamp(-dot(Nv, Lw), 0.0, 1.0));
      // Relief may darken freely but brightens at most to full diffuse.
      i = min(i, max(iFlat, 1.0));
    }
  }

  fragColor = vec4(ramp(tex.rgb, i), uMode == 2 ? tex.a : 1.0);
}
