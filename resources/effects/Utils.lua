-- Utils: the vertex shader pieces and effect elements the meta effects share with
-- the CG effect set (written by tools/make-effects from the same pieces).
Utils = {}
Utils.VertexHeader = [==[
vs_2_0
def c90, 0, 1, 0.000001, 1.442695
def c91, 10000000000.0, 0.5, -0.5, 2
def c92, 0.5, 1.5, 2.5, 0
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
add r7.xyz, r0, -c12
dp3 r7.x, r7, r7
max r7.x, r7.x, c90.z
rsq r7.y, r7.x
mul r7.x, r7.x, r7.y
add r8.x, c15.w, -r7.x
mul r8.x, r8.x, c15.z
mul r8.y, r7.x, c15.y
mul r8.z, r8.y, r8.y
mul r8.yz, r8, -c90.w
exp r9.x, r8.y
exp r9.y, r8.z
mov r9.z, r8.x
add r9.xyz, r9, -c90.y
mov r10, c15.x
sge r10.xyz, r10, c92
add r11.x, r10.x, -r10.y
add r11.y, r10.y, -r10.z
mov r11.z, r10.z
dp3 r9.x, r9, r11
add r9.x, r9.x, c90.y
max r9.x, r9.x, c90.x
min r9.x, r9.x, c90.y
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

function Utils.VertexShader(code, declaration)
    return "<VertexShader>\n" .. declaration .. Utils.CodeElement(code) .. "</VertexShader>\n"
end

function Utils.PixelShader(code)
    return "<PixelShader>\n" .. Utils.CodeElement(code) .. "</PixelShader>\n"
end
