-- Utils: the vertex shader pieces and effect elements the meta effects share with
-- the CG effect set (written by tools/make-effects from the same pieces).
Utils = {}
Utils.VertexHeader = [==[
vs_2_0
def c90, 0, 1, 0.000001, 1.442695
def c91, 10000000000.0, 0.5, -0.5, 2
def c93, 0.5, -0.5, 0.5, 0.5
def c94, 0.5, 0.5, 0.5, 1
defi i0, 8, 0, 1, 0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
]==]
Utils.Transform = [==[
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c90.y
dp3 r1.x, v1, c8
dp3 r1.y, v1, c9
dp3 r1.z, v1, c10
nrm r1.xyz, r1
]==]
Utils.ArrayLights = [==[
mul r6, c13, c14
loop aL, i0
add r2.xyz, c24[aL], -r0
max r2.xyz, r2, -c91.x
min r2.xyz, r2, c91.x
dp3 r3.x, r2, r2
max r3.x, r3.x, c90.z
rsq r3.y, r3.x
mul r2.xyz, r2, r3.y
mul r3.z, r3.x, r3.y
mov r4, c40[aL]
mad r3.w, r4.y, r3.z, r4.x
mad r3.w, r4.z, r3.x, r3.w
slt r4.w, c90.x, r3.w
add r3.w, r3.w, c90.y
add r3.w, r3.w, -r4.w
rcp r3.w, r3.w
mov r5, c48[aL]
slt r4.x, r3.z, r5.x
mul r3.w, r3.w, r4.x
dp3 r4.y, r1, r2
max r4.y, r4.y, c90.x
mul r4.y, r4.y, r3.w
slt r4.z, c90.x, r5.x
add r4.z, c90.y, -r4.z
mov r5, c56[aL]
dp3 r4.x, r1, -r5
max r4.x, r4.x, c90.x
mad r4.y, r4.x, r4.z, r4.y
mov r5, c32[aL]
mad r6.xyz, r5, r4.y, r6
endloop
mov r6.w, c14.w
mov oD0, r6
]==]
Utils.Fog = [==[
def c92, 0.01, 1.01, 2.01, 0
def c95, 0.3660254, 0.21132487, -0.57735027, 0.5
def c96, 0.1031, 0.1130, 0.0973, 0.1099
def c97, 33.33, 2, 70, 0.00001
mov r4.xy, c66.w
mov r4.zw, c67.w
mul r9, r0.xyxy, r4
mov r4.xy, c66.xy
mov r4.zw, c67.xyxy
mad r9, c69.x, r4, r9
add r4.xz, r9.xxzz, r9.yyww
mad r4, r4.xxzz, c95.x, r9
frc r5, r4
add r1, r4, -r5
add r4.xz, r1.xxzz, r1.yyww
mad r2, r4.xxzz, c95.y, r9
add r2, r2, -r1
slt r4.xz, r2.yyww, r2.xxzz
add r4.yw, c90.y, -r4.xxzz
add r3, r2, -r4
add r3, r3, c95.y
add r4, r1, r4
mul r6, r1.xxzz, c96.xyxy
mad r6, r1.yyww, c96.zwzw, r6
frc r6, r6
add r5, r6, c97.x
mul r6, r6, r5
frc r6, r6
mad r6, r6, c97.y, -c90.y
mul r6, r6, r2
add r9.xz, r6.xxzz, r6.yyww
mul r6, r2, r2
add r6.xz, r6.xxzz, r6.yyww
add r6.xz, c95.w, -r6
max r6.xz, r6, c90.x
mul r6.xz, r6, r6
mul r6.xz, r6, r6
mul r8.xz, r6, r9
mul r6, r4.xxzz, c96.xyxy
mad r6, r4.yyww, c96.zwzw, r6
frc r6, r6
add r5, r6, c97.x
mul r6, r6, r5
frc r6, r6
mad r6, r6, c97.y, -c90.y
mul r6, r6, r3
add r9.xz, r6.xxzz, r6.yyww
mul r6, r3, r3
add r6.xz, r6.xxzz, r6.yyww
add r6.xz, c95.w, -r6
max r6.xz, r6, c90.x
mul r6.xz, r6, r6
mul r6.xz, r6, r6
mad r8.xz, r6, r9, r8
add r2, r2, c95.z
add r1, r1, c90.y
mul r6, r1.xxzz, c96.xyxy
mad r6, r1.yyww, c96.zwzw, r6
frc r6, r6
add r5, r6, c97.x
mul r6, r6, r5
frc r6, r6
mad r6, r6, c97.y, -c90.y
mul r6, r6, r2
add r9.xz, r6.xxzz, r6.yyww
mul r6, r2, r2
add r6.xz, r6.xxzz, r6.yyww
add r6.xz, c95.w, -r6
max r6.xz, r6, c90.x
mul r6.xz, r6, r6
mul r6.xz, r6, r6
mad r8.xz, r6, r9, r8
mul r8, r8, c97.z
max r8, r8, -c90.y
min r8, r8, c90.y
slt r6.x, c97.w, c66.z
slt r6.z, c97.w, c67.z
mul r6.x, r6.x, c66.z
mul r6.z, r6.z, c67.z
mad r9.x, r6.x, r8.x, c64.w
mad r9.x, r6.z, r8.z, r9.x
add r1.xyz, r0, -c12
dp3 r1.w, r1, r1
max r1.w, r1.w, c90.z
rsq r2.x, r1.w
mul r7.x, r1.w, r2.x
mul r2.z, c65.y, r1.z
add r3.x, c12.z, -r9.x
add r3.y, r0.z, -r9.x
mul r3.xy, r3, c65.y
mul r3.xy, r3, -c90.w
exp r3.x, r3.x
exp r3.y, r3.y
add r3.z, r3.x, -r3.y
mul r4.w, r2.z, r2.z
slt r4.w, r4.w, c90.z
add r1.x, r2.z, r4.w
rcp r1.x, r1.x
mul r1.x, r3.z, r1.x
lrp r1.y, r4.w, r3.x, r1.x
mul r1.y, r1.y, r7.x
mul r1.y, r1.y, c64.y
mul r1.x, r7.x, c15.y
mul r2.xy, r1, -c90.w
exp r3.x, r2.x
exp r3.y, r2.y
mul r2.xy, r1, r1
mul r2.xy, r2, -c90.w
exp r3.z, r2.x
exp r3.w, r2.y
max r1.xy, r1, c90.x
min r1.xy, r1, c90.y
slt r4.xyz, c92, c15.x
add r2.x, r4.x, -r4.y
add r2.y, r4.y, -r4.z
add r3, r3, -c90.y
mad r9.xy, r3, r2.x, c90.y
mad r9.xy, r3.zwww, r2.y, r9
mad r9.xy, r1, -r4.z, r9
max r9.xy, r9, c90.x
min r9.xy, r9, c90.y
max r10.x, c64.x, c90.x
min r10.x, r10.x, c90.y
add r10.y, c90.y, -r9.y
min r9.y, r10.x, r10.y
add r10.x, c90.y, -r9.y
mul r9.x, r9.x, r10.x
mov oFog, r9.x
]==]
Utils.CommonConstants = [==[
<VertexShaderConstant Type="Matrix" Register="0" Value="Variable:WorldViewProjectionMatrix"/>
<VertexShaderConstant Type="Matrix" Register="4" Value="Variable:WorldMatrix"/>
<VertexShaderConstant Type="Matrix" Register="8" Value="Variable:InverseTransposeWorldMatrix"/>
<VertexShaderConstant Type="Float4" Register="12" Value="Variable:EyePosition"/>
<VertexShaderConstant Type="Float4" Register="13" Value="Variable:AmbientColor"/>
<VertexShaderConstant Type="Float4" Register="14" Value="Variable:MaterialDiffuse"/>
<VertexShaderConstant Type="Float4" Register="15" Value="Variable:FogParams"/>
<VertexShaderConstant Type="Matrix" Register="16" Value="Variable:DiffuseTransformMatrix"/>
<VertexShaderConstant Type="Float4" Register="64" Value="Variable:FogParams2"/>
<VertexShaderConstant Type="Float4" Register="65" Value="Variable:FogParams3"/>
<VertexShaderConstant Type="Float4" Register="66" Value="Variable:Wave1Params"/>
<VertexShaderConstant Type="Float4" Register="67" Value="Variable:Wave2Params"/>
<VertexShaderConstant Type="Float4" Register="68" Value="Variable:SceneSizeFog"/>
<VertexShaderConstant Type="Float4" Register="69" Value="Variable:Time"/>
<VertexShaderConstant Type="Float4Array" Register="24" ArraySize="8" Value="Variable:LightPosition"/>
<VertexShaderConstant Type="Float4Array" Register="32" ArraySize="8" Value="Variable:LightMaterialDiffuse"/>
<VertexShaderConstant Type="Float4Array" Register="40" ArraySize="8" Value="Variable:LightRangeValues"/>
<VertexShaderConstant Type="Float4Array" Register="48" ArraySize="8" Value="Variable:LightRange"/>
<VertexShaderConstant Type="Float4Array" Register="56" ArraySize="8" Value="Variable:LightDirection"/>
]==]

-- The diffuse texture coordinates of vertex register source through the diffuse map's texture
-- matrix, into the output register.
function Utils.TexCoord(output, source)
    return "mul r9, " .. source .. ".x, c16\n" ..
           "mad r9, " .. source .. ".y, c17, r9\n" ..
           "add " .. output .. ", r9, c18\n"
end

-- A declaration of position, normal and count two-float texture coordinate sets.
function Utils.Declaration(count)
    local text = '<Declaration><Stream>' ..
        '<Register Number="0" Type="Float3" Semantics="Position"/>' ..
        '<Register Number="1" Type="Float3" Semantics="Normal"/>'
    for i = 0, count - 1 do
        text = text .. '<Register Number="' .. (2 + i) .. '" Type="Float2" Semantics="TexCoord"/>'
    end
    return text .. '</Stream></Declaration>\n'
end

function Utils.CodeElement(code)
    return "<Code><![CDATA[\n" .. code .. "]]" .. "></Code>\n"
end

-- The literals of the pieces (their def lines) are moved up behind the version line, once each.
function Utils.VertexShader(code, declaration)
    local defs = ""
    local body = string.gsub(code, "def [^\n]*\n", function(line)
        if not string.find(defs, line, 1, true) then
            defs = defs .. line
        end
        return ""
    end)
    local version, rest = string.match(body, "^([^\n]*\n)(.*)$")
    return "<VertexShader>\n" .. declaration .. Utils.CodeElement(version .. defs .. rest) ..
        "</VertexShader>\n"
end

function Utils.PixelShader(code)
    return "<PixelShader>\n" .. Utils.CodeElement(code) .. "</PixelShader>\n"
end
