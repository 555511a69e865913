#version 330 core
// Props: a per-vertex diffuse term over an ambient share and a highlight on
// shiny faces, for the front side and for the back side of the face.

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec2 flags;  // x > 0.5 lit, y > 0.5 shiny
layout(location = 4) in vec3 colour;
layout(location = 5) in float nrmFactor;

uniform mat4 uViewProj;
uniform vec3 uLight;  // the direction in which sunlight travels
uniform vec3 uEye;
uniform float uAmbient;
uniform float uKd;

out vec2 vUv;
out vec2 vIntensity;  // x front side, y back side
out float vAmb;
out vec3 vWpos;
out vec3 vNormal;
out vec3 vColour;
flat out float vNrmFactor;

void main() {
  gl_Position = uViewProj * vec4(position, 1.0);
  vUv = uv;
  vWpos = position;
  vNormal = normal;
  vColour = colour;
  vNrmFactor = nrmFactor;

  float n2 = dot(normal, normal);
  bool hasN = n2 > 1e-12;
  vec3 N = hasN ? normal / sqrt(n2) : vec3(0.0);
  vec3 L = normalize(uLight);

  bool shiny = flags.y > 0.5;
  float ambv = flags.x > 0.5 ? uAmbient : 1.0;  // unlit faces are full-bright
  float gn = shiny ? 1.0 : 1.5;
  float ln = dot(L, N);
  float d = ambv + (1.0 - ambv) * clamp(-ln * gn, 0.0, 1.0);
  float dB = ambv + (1.0 - ambv) * clamp(ln * gn, 0.0, 1.0);

  if (shiny && hasN) {
    vec3 R = 2.0 * dot(N, L) * N - L;
    vec3 V = normalize(uEye - position);
    float s = clamp(-dot(V, R), 0.0, 1.0);
    s *= s;  // s^32 by five squarings
    s *= s;
    s *= s;
    s *= s;
    s *= s;
    d += 0.5 * s;
    dB += 0.5 * s;
  }

  vIntensity = vec2(d, dB) * uKd;
  vAmb = clamp(ambv, 0.0, 1.0) * uKd;
}
