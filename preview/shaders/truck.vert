#version 330 core
// Truck parts and the ground square: the game's per-object lighting worked
// out per vertex (diffuse over an ambient share, the sun highlight and the
// reflection vector of shiny faces).

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec4 flags;  // lit, shiny, reflective, normal-map factor
layout(location = 4) in vec3 colour;

uniform mat4 uViewProj;
uniform vec3 uLight;    // direction in which sunlight travels
uniform vec3 uViewDir;  // part origin to eye, unit or zero
uniform float uAmbient;
uniform float uKd;
uniform float uSunSpecular;
uniform float uNormalSpecular;
uniform int uMaterial;
uniform float uSpecPower;
uniform float uReflectivity;

out vec2 vUv;
out vec2 vIntensity;  // x front side, y back side
out float vSpec;
out float vAmb;
out vec3 vWpos;
out vec3 vNormal;
out vec3 vColour;
out vec3 vRefl;
flat out float vShiny;
flat out float vKs;
flat out float vNrmFactor;

float pow32(float s) {
  s *= s;
  s *= s;
  s *= s;
  s *= s;
  return s * s;
}

void main() {
  gl_Position = uViewProj * vec4(position, 1.0);
  vUv = uv;
  vWpos = position;
  vNormal = normal;
  vColour = colour;
  vNrmFactor = flags.w;

  float lengthSquared = dot(normal, normal);
  bool hasN = lengthSquared > 1e-12;
  vec3 N = hasN ? normal / sqrt(lengthSquared) : vec3(0.0);
  vec3 L = normalize(uLight);
  bool shiny = flags.y > 0.5;
  bool lit = flags.x > 0.5;

  float ambv = lit ? uAmbient : 1.0;
  float kdD = min(lit ? uKd : 1.0, 1.0);  // dimming never brightens
  float gn = shiny ? 1.0 : 1.5;
  float ln = dot(L, N);
  float diff = ambv + (1.0 - ambv) * clamp(-ln * gn, 0.0, 1.0);
  float diffB = ambv + (1.0 - ambv) * clamp(ln * gn, 0.0, 1.0);

  float spec = 0.0;
  if (shiny && hasN) {
    vec3 R = 2.0 * ln * N - L;
    float s = clamp(-dot(uViewDir, R), 0.0, 1.0);
    if (uMaterial != 0 && uSpecPower > 0.5)
      spec = s > 0.0 ? pow(s, uSpecPower) : 0.0;
    else
      spec = pow32(s);
  }

  float ks = (shiny ? 1.0 : uNormalSpecular) * uSunSpecular;
  float h = shiny ? spec * ks : 0.0;
  vIntensity = vec2(diff * kdD + h, diffB * kdD + h);
  vSpec = h;
  vAmb = ambv * kdD;
  vShiny = shiny ? 1.0 : 0.0;
  vKs = ks;

  bool reflects = uReflectivity > 0.0 && flags.z > 0.5 && shiny && hasN;
  vRefl = reflects ? reflect(-uViewDir, N) : vec3(0.0);
}
