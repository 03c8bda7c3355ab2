; The leaves' lit program: the wave displacement, the swaying shade times c26, linear fog.
; Written by tools/make-effects.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_texcoord1 v3
mul r0, v0.x, c14
mul r1, v0.y, c15
add r0, r0, r1
mul r0, r0, c25.x
mad r0, c16, c1.x, r0
frc r1.xy, r0
mov r2.xy, r0.zwzw
frc r2.xy, r2
mov r1.zw, r2.xyxy
mad r1, r1, c10.x, -c0.y
mul r1, r1, c17.w
mul r2, r1, r1
mul r3, r2, r1
mad r4, r3, c8.x, r1
mul r3, r3, r2
mad r4, r3, c8.y, r4
mul r3, r3, r2
mad r4, r3, c8.z, r4
mul r3, r3, r2
mad r4, r3, c8.w, r4
dp4 r5.x, r4, c11
dp4 r5.y, r4, c12
dp4 r5.z, r4, c13
add r6.x, c0.z, -v2.y
mul r6.x, r6.x, r6.x
mov r7, v0
mad r7.xyz, r5, r6.x, v0
dp4 oPos.x, r7, c4
dp4 oPos.y, r7, c5
dp4 oPos.z, r7, c6
dp4 oPos.w, r7, c7
mov oT0, v2
mov oT1, v3
dp4 r0.x, r4, c18
mov r1.xyz, c19.xzx
mul r1.xyz, r1, -r0.x
add r1.xyz, r1, c19.y
mov r1.w, c0.z
mul oD0, r1, c26
dp4 r2.x, v0, c21
dp4 r2.y, v0, c22
dp4 r2.z, v0, c23
dp3 r2.w, r2, r2
rsq r3.x, r2.w
mul r3.x, r2.w, r3.x
add r3.y, c20.y, -r3.x
mul r3.y, r3.y, c20.z
mov oFog, r3.y
