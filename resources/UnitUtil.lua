-- UnitUtil.lua: what the pedestrians' scripts build on: three-component vectors, actions and
-- events, and the unit functions that wait, walk, turn and animate, each repeating its unit
-- method once a frame until it is done.

---------------------------------------------------------------------------------------------
-- Vectors: {x, y, z} under the metatable "Vector", which the engine also gives every position
-- it returns.
---------------------------------------------------------------------------------------------

Vector = {}
Vector.__index = Vector

function Vector.New(x, y, z)
	return setmetatable({x or 0, y or 0, z or 0}, Vector)
end

function Vector.__add(a, b)
	return Vector.New(a[1] + b[1], a[2] + b[2], a[3] + b[3])
end

function Vector.__sub(a, b)
	return Vector.New(a[1] - b[1], a[2] - b[2], a[3] - b[3])
end

-- Scaling, the number on either side.
function Vector.__mul(a, b)
	if type(a) == "number" then
		return Vector.New(b[1] * a, b[2] * a, b[3] * a)
	end
	return Vector.New(a[1] * b, a[2] * b, a[3] * b)
end

function Vector.__unm(a)
	return Vector.New(-a[1], -a[2], -a[3])
end

function Vector.Length(a)
	return math.sqrt(a[1] * a[1] + a[2] * a[2] + a[3] * a[3])
end

-- A zero vector stays zero.
function Vector.Normalized(a)
	local length = Vector.Length(a)
	if length == 0 then
		return Vector.New(0, 0, 0)
	end
	return Vector.New(a[1] / length, a[2] / length, a[3] / length)
end

function Vector.Dot(a, b)
	return a[1] * b[1] + a[2] * b[2] + a[3] * b[3]
end

function Vector.Cross(a, b)
	return Vector.New(a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1])
end

-- Radians; 0 for a zero vector and where rounding puts the cosine above 1.
function Vector.Angle(a, b)
	local lengths = Vector.Length(a) * Vector.Length(b)
	if lengths == 0 then
		return 0
	end
	local cosine = Vector.Dot(a, b) / lengths
	if cosine > 1 then
		return 0
	end
	if cosine < -1 then
		cosine = -1
	end
	return math.acos(cosine)
end

---------------------------------------------------------------------------------------------
-- Actions: a function per (unit, target) pair, kept by unit name and target name.
---------------------------------------------------------------------------------------------

UnitActions = {}

function UnitManager:InitActions()
	UnitActions = {}
end

function UnitManager:InitActionsFor(unitName)
	UnitActions[unitName] = UnitActions[unitName] or {}
end

function UnitManager:AddAction(unitName, targetName, action)
	self:InitActionsFor(unitName)
	UnitActions[unitName][targetName] = action
end

-- Runs the pair's action with the unit, the target name and the further arguments; false when
-- the pair has none.
function UnitManager:CheckAction(unit, targetName, ...)
	local actions = UnitActions[unit:GetName()]
	local action = actions and actions[targetName]
	if not action then
		return false
	end
	return action(unit, targetName, ...)
end

---------------------------------------------------------------------------------------------
-- Events: per object a list of (predicate, action); CheckEvents runs every action whose
-- predicate holds.
---------------------------------------------------------------------------------------------

ObjectEvents = {}

function AddEvent(object, predicate, action)
	local name = object:GetName()
	ObjectEvents[name] = ObjectEvents[name] or {}
	table.insert(ObjectEvents[name], {predicate = predicate, action = action})
end

function CheckEvents(object)
	local events = ObjectEvents[object:GetName()]
	if not events then
		return
	end
	for _, event in ipairs(events) do
		if event.predicate(object) then
			event.action(object)
		end
	end
end

-- The end of a unit's frame: every waiting function calls it once a frame.
function Continue(unit)
	coroutine.yield()
	if unit then
		CheckEvents(unit)
	end
end

---------------------------------------------------------------------------------------------
-- Waiting and walking.
---------------------------------------------------------------------------------------------

function Unit:Wait(seconds)
	if type(seconds) ~= "number" then
		_ToLog("Script error: In function Unit:Wait time to wait is not specified. ")
		return
	end
	local finish = Proxy:GetTime() + seconds
	repeat
		Continue(self)
	until Proxy:GetTime() >= finish
end

-- Straight to the position.
function Unit:WalkStraightTo(position)
	repeat
		self:MoveTo(position[1], position[2], position[3])
		Continue(self)
	until self:OnPosition()
end

-- Along a path over the walk surface, then straight onto the exact position. False when no
-- path reaches it (the unit stays where it is).
function Unit:WalkTo(position)
	if not self:BuildPath(position[1], position[2], position[3]) then
		return false
	end
	repeat
		self:FollowPath(position[1], position[2], position[3])
		Continue(self)
	until self:OnPosition()
	self:WalkStraightTo(position)
	return true
end

-- Around the centre object to the end object.
function Unit:WalkAround(centre, finish)
	repeat
		self:FollowRoundPath(centre, finish)
		Continue(self)
	until self:OnPosition()
end

function Unit:WalkAroundPositions(centre, finish)
	repeat
		self:FollowRoundPathPos(centre[1], centre[2], centre[3], finish[1], finish[2], finish[3])
		Continue(self)
	until self:OnPosition()
end

-- One step along the current path.
function Unit:StepOnPath()
	self:Move()
	Continue(self)
end

-- Towards the other unit until the two stand 1.2 times their radii apart.
function Unit:WalkToUnit(other)
	local reach = 1.2 * (self:GetRadius() + other:GetRadius())
	while self:GetDistanceToUnit(other) > reach do
		local position = other:GetPosition()
		self:MoveTo(position[1], position[2], position[3])
		Continue(self)
	end
end

-- Away from the other unit until it is the distance away (at least both radii), or for the
-- given seconds when a time is given.
function Unit:WalkAwayFrom(other, distance, seconds)
	distance = math.max(distance or 0, self:GetRadius() + other:GetRadius())
	local finish = seconds and Proxy:GetTime() + seconds
	while true do
		if finish then
			if Proxy:GetTime() >= finish then
				return
			end
		elseif self:GetDistanceToUnit(other) >= distance then
			return
		end
		local here, there = self:GetPosition(), other:GetPosition()
		local away = Vector.Normalized(Vector.New(here[1] - there[1], here[2] - there[2], 0))
		local target = Vector.New(here[1], here[2], here[3]) + away * distance
		self:MoveTo(target[1], target[2], target[3])
		Continue(self)
	end
end

---------------------------------------------------------------------------------------------
-- Turning: until the turn is done.
---------------------------------------------------------------------------------------------

function Unit:FaceObject(object)
	while not self:TurnToObject(object) do
		Continue(self)
	end
end

function Unit:FaceUnit(other)
	while not self:c_TurnToUnit(other) do
		Continue(self)
	end
end

function Unit:FacePosition(position)
	while not self:TurnToPosition(position[1], position[2], position[3]) do
		Continue(self)
	end
end

function Unit:FacePathDirection(position)
	while not self:TurnToPathDirection(position[1], position[2], position[3]) do
		Continue(self)
	end
end

---------------------------------------------------------------------------------------------
-- Animations.
---------------------------------------------------------------------------------------------

-- Plays the animation once, blended by BlendedAnimationTime when asked, and waits for its end.
function Unit:PlayAnimation(name, blended)
	local started
	if blended then
		started = self:StartUnblockedAnimationBlending(name, 1, BlendedAnimationTime or 0.2, true, false)
	else
		started = self:StartUnblockedAnimation(name, 1, true, false)
	end
	if started == false then
		return
	end
	repeat
		Continue(self)
	until not self:IsAnimationStarted(name)
end

-- Plays an object's animation once, the unit waiting for its end.
function PlayObjectAnimation(unit, object, name)
	object:StartUnblockedAnimation(name, 1, true, false)
	repeat
		Continue(unit)
	until not object:IsAnimationStarted(name)
end

-- Starts every {object or unit, animation name} of the list at once; the unit waits until
-- all have ended.
function PlayAnimationsTogether(unit, list)
	for _, entry in ipairs(list) do
		entry[1]:StartUnblockedAnimation(entry[2], 1, true, false)
	end
	local running
	repeat
		Continue(unit)
		running = false
		for _, entry in ipairs(list) do
			if entry[1]:IsAnimationStarted(entry[2]) then
				running = true
			end
		end
	until not running
end

-- {{name, first frame, last frame}, ...} as skeletal animations of the unit's mesh.
function Unit:AddSkeletalAnimations(list, mainBone, meshName)
	for _, entry in ipairs(list) do
		self:AddSkeletalAnimation(entry[1], mainBone, meshName, entry[2], entry[3])
	end
end

-- {{name, first frame, last frame}, ...} as matrix animations of the object.
function AddObjectAnimations(object, list)
	for _, entry in ipairs(list) do
		object:AddAnimation(entry[1], entry[2], entry[3])
	end
end

---------------------------------------------------------------------------------------------
-- Choices.
---------------------------------------------------------------------------------------------

function CallRandom(functions, ...)
	if #functions == 0 then
		return nil
	end
	return functions[math.random(1, #functions)](...)
end

-- A random integer from 1 to the sum of the weights picks the function whose cumulative
-- interval holds it.
function CallWeighted(functions, weights, ...)
	local sum = 0
	for i = 1, #functions do
		sum = sum + (weights[i] or 0)
	end
	if sum < 1 then
		return nil
	end
	local pick = math.random(1, sum)
	local reached = 0
	for i = 1, #functions do
		reached = reached + (weights[i] or 0)
		if pick <= reached then
			return functions[i](...)
		end
	end
	return nil
end

-- A shuffled copy of the list.
function Shuffled(list)
	local copy = {}
	for i, value in ipairs(list) do
		copy[i] = value
	end
	for i = #copy, 2, -1 do
		local j = math.random(1, i)
		copy[i], copy[j] = copy[j], copy[i]
	end
	return copy
end
