#version 330 core
// Truck parts and the ground square. The plain permutation shows the texel
// (or the flat colour) at the vertex intensity; the material permutation
// (uMaterial) adds the tint, the alpha reference, relief, occlusion and the
// specular mask from the "_N" texture, the bump highlight, Fresnel-opened
// blending, translucency, the emissive floor and reflections.

in vec2 vUv;
in vec2 vIntensity;
in float vSpec;
in float vAmb;
in vec3 vWpos;
in vec3 vNormal;
in vec3 vColour;
in vec3 vRefl;
flat in float vShiny;
flat in float vKs;
flat in float vNrmFactor;

uniform sampler2D uTex;
uniform sampler2D uNrm;
uniform vec3 uLight;
uniform vec3 uEye;
uniform int uMaterial;
uniform float uNrmStrength;
uniform int uCutout;
uniform float uAlphaRef;
uniform vec3 uTint;
uniform float uBaseAlpha;
uniform float uSpecPower;
uniform float uEmissive;
uniform float uTranslucency;
uniform float uFresnelBias;
uniform float uFresnelStrength;
uniform float uReflectivity;
uniform vec3 uEnvSky;
uniform vec3 uEnvGround;
uniform int uFlat;
uniform vec3 uFlatColour;
uniform float uObjAlpha;

out vec4 fragColor;

vec3 safeNormalize(vec3 v) {
  float lengthSquared = dot(v, v);
  return lengthSquared > 1e-12 ? v / sqrt(lengthSquared) : vec3(0.0);
}

float powSafe(float s, float p) {
  return s > 0.0 ? pow(s, p) : 0.0;
}

void main() {
  vec2 st = vec2(vUv.x, 1.0 - vUv.y);
  float strength = uNrmStrength * vNrmFactor;
  // Derivatives first, while every fragment of the quad still runs.
  vec3 p1 = dFdx(vWpos);
  vec3 p2 = dFdy(vWpos);
  vec2 u1 = dFdx(vUv);
  vec2 u2 = dFdy(vUv);
  bool material = uMaterial != 0;

  vec4 tex = uFlat != 0 ? vec4(1.0) : texture(uTex, st);
  vec4 nt = vec4(0.5, 0.5, 1.0, 1.0);
  if (material && strength > 0.0)
    nt = textureGrad(uNrm, st, vec2(u1.x, -u1.y), vec2(u2.x, -u2.y));

  vec3 base;
  if (uFlat != 0) {
    base = uFlatColour;
  } else {
    base = tex.rgb * vColour;
    if (uCutout != 0 && tex.a < (material ? uAlphaRef : 0.5)) discard;
  }

  float oA = clamp(uObjAlpha, 0.0, 1.0);
  float lvI = gl_FrontFacing ? vIntensity.x : vIntensity.y;
  float lvO = gl_FrontFacing ? vIntensity.y : vIntensity.x;
  vec3 Nv = safeNormalize(vNormal);
  vec3 Vv = normalize(uEye - vWpos);
  vec3 reflDir = vRefl;
  float smask = 0.0;
  float fres = 0.0;

  if (material) {
    base *= uTint;
    // Turn the normal to the side the eye sees, by the screen-space facet
    // where it is usable.
    vec3 g = cross(p1, p2);
    if (dot(g, g) > 1e-20) {
      g = normalize(g);
      if (dot(g, Vv) < 0.0) g = -g;
      if (dot(Nv, g) < 0.0) Nv = -Nv;
    } else if (dot(Nv, Vv) < 0.0) {
      Nv = -Nv;
    }

    if (strength > 0.0) {
      vec3 a = cross(p2, Nv);
      vec3 b = cross(Nv, p1);
      vec3 T = a * u1.x + b * u2.x;
      vec3 B = a * u1.y + b * u2.y;
      float tl = max(dot(T, T), dot(B, B));
      float x = nt.r * 2.0 - 1.0;
      float y = nt.g * 2.0 - 1.0;
      float z = sqrt(clamp(1.0 - x * x - y * y, 0.0, 1.0));
      float ao = nt.b;
      smask = vShiny > 0.5 ? clamp(nt.a, 0.0, 1.0) : 0.0;
      lvI = max(0.0, lvI - vSpec * smask);
      if (z > 0.0) lvI = max(0.0, lvI - vAmb * (1.0 - ao));
      if (tl > 1e-30 && z > 0.0) {
        T /= sqrt(tl);
        B /= sqrt(tl);
        x *= strength;
        y *= strength;
        vec3 Nb = normalize(x * T + y * B + z * Nv);
        vec3 Ls = -normalize(uLight);
        float lvIFlat = lvI;
        lvI = max(0.0, lvI + clamp(dot(Nb, Ls), 0.0, 1.0) - clamp(dot(Nv, Ls), 0.0, 1.0));
        lvI = min(lvI, max(lvIFlat, 1.0));
        float p = uSpecPower > 0.5 ? uSpecPower : 32.0;
        vec3 Rb = 2.0 * dot(Nb, Ls) * Nb - Ls;
        vec3 Rf = 2.0 * dot(Nv, Ls) * Nv - Ls;
        float sb = powSafe(clamp(dot(Vv, Rb), 0.0, 1.0), p);
        float sf = powSafe(clamp(dot(Vv, Rf), 0.0, 1.0), p);
        lvI = max(0.0, lvI + (sb - sf) * vKs * (1.0 - smask));
        reflDir = reflect(-Vv, Nb);
        Nv = Nb;
      }
    }

    float ndv = clamp(dot(Nv, Vv), 0.0, 1.0);
    if (uFresnelStrength > 0.0) {
      float k = 1.0 - ndv;
      float k5 = k * k * k * k * k;
      fres = clamp((uFresnelBias + (1.0 - uFresnelBias) * k5) * uFresnelStrength, 0.0, 1.0);
    }
    lvI = mix(lvI, max(lvI, lvO), uTranslucency);
    lvI = max(lvI, uEmissive);
    if (uBaseAlpha >= 0.0) oA = clamp(uBaseAlpha + (1.0 - uBaseAlpha) * fres, 0.0, 1.0);
  }

  vec3 lit = lvI <= 1.0 ? base * lvI : mix(base, vec3(1.0), clamp(lvI - 1.0, 0.0, 1.0));

  if (uReflectivity > 0.0 && dot(vRefl, vRefl) > 0.1) {
    vec3 env = normalize(reflDir).y >= 0.0 ? uEnvSky : uEnvGround;
    float skyness = clamp((env.b - max(env.r, env.g)) * 6.0, 0.0, 1.0);
    float r = uReflectivity * (1.0 - 0.6 * skyness);
    if (material) {
      if (uFresnelStrength > 0.0) r *= fres;
      r *= 1.0 - smask;
    }
    lit = mix(lit, env, r);
  }

  fragColor = vec4(lit, oA);
}
